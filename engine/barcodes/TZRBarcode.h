// TZRBarcode.h - the report object that draws a barcode (type tag "TBarcode").
//
// Its content is a formula. At composition the object evaluates it through
// the context and turns the value into a barcode descriptor with a
// TBarcodeUtil, unless the formula already gave a finished one (a hash with
// "tipo" "barcode" and "bits", "matriz" or "error", as the formula function
// BARCODE makes), which passes through unchanged. A "tipo" "barcode" hash
// without symbol keys is rebuilt from its "texto" and "barcodeTipo". The
// render item is a copy of the descriptor followed by the object's identity,
// geometry, formula status, colours, font and stacking keys; builder
// failures still give an item, whose "error" holds the message.
//
// Like every report object it keeps the values of its entry as loaded,
// except the six logical keys, converted on Load, and the five font
// formulas, which Load makes texts ("" when the entry lacks them). The owner
// (`oParent`, not owned) is the template document or the table of a cell.
// With `lTrimSpaces` a text content is trimmed before building; a finished
// descriptor keeps its "texto", so the printed text always is the text its
// modules encode.
#pragma once

#include <memory>

#include "engine/objects/TObjectBase.h"

namespace zr {

class TZRBarcode : public TObjectBase {
 public:
  static std::shared_ptr<TZRBarcode> New(Object* oParent = nullptr);

  std::string_view ClassName() const override { return "TZRBarcode"; }

  Value cContent = Value("");
  Value cBarcodeType = Value("EAN13");
  Value lShowText = Value(true);
  Value lTrimSpaces = Value(false);
  Value cColor = Value("#000000");
  Value cColorFormula = Value("");
  Value cFontFamily = Value("Arial");
  Value nFontSize = Value(12);
  Value cFontSizeFormula = Value("");
  Value lFontBold = Value(false);
  Value cFontBoldFormula = Value("");
  Value lFontItalic = Value(false);
  Value cFontItalicFormula = Value("");
  Value lFontUnderline = Value(false);
  Value cFontUnderlineFormula = Value("");
  Value lFontStrikeout = Value(false);
  Value cFontStrikeoutFormula = Value("");

  // Sets the owner, the name, the type tag, a content formula giving the
  // text 123456789012, the own defaults and no borders.
  TZRBarcode& Init(Object* oOwner) override;
  TZRBarcode* Create() override;
  void End() override;
  // The common keys, then the 17 own keys in member order.
  Hash Save() override;
  // Also takes "cFontName" for "cFontFamily" when the latter is absent.
  TZRBarcode& Load(const Value& hEntry) override;
  // One "barcode" item, or nil when the object is hidden.
  Value GenerarRenderizable(Object* oContext) override;

 protected:
  Value* Miembro(std::string_view cNombre) override;

 private:
  // The member, or the value of its formula when the trimmed formula is not
  // empty.
  static Value LogicoConFormula(const ContextoObjeto& oContexto, const Value& lMiembro,
                                const Value& cFormula);
};

}  // namespace zr
