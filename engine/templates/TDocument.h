// TDocument.h - the in-memory form of a report template: paper and page
// settings, document kind, label sheet layout, layers, variable definitions,
// import metadata and the report objects.
//
// `Load` normalises every top-level value of a template hash and never
// rejects anything: each value is coerced, clamped or replaced by its default,
// and each object entry becomes an object of the class its "cType" names
// (unknown tags and entries that are no hash are skipped). `Save` writes the
// 21 keys of the template document format back, numbers with the display
// decimals they were read or defaulted with (70.0 stays 70.0, 3 stays 3).
//
// Ownership: the document owns the objects of `aObjects` and ends them in
// `End` (a second `Load` ends those of the first; a document destroyed
// without `End` ends them then). Each object holds the document as a
// non-owning owner reference and finds it by asking for `GetLayerCondition`
// and `IsLayerVisibleInDesign`; a caller that keeps an object past the
// document's `End` keeps an ended object without an owner, and any object the
// document made (kept from `CreateObjectByType`, or taken out of `aObjects`)
// reads its owner as nil once the document itself is gone.
//
// What a caller may assume:
// - The members are public and hold normalised values after a `Load`; the
//   hashes and the array are the document's own and are handed out shared.
// - `GetLayer` normalises whatever `hLayers` holds at the time of the call and
//   returns a new hash; layer "0" always exists.
// - Nothing reads the runtime options and nothing evaluates a formula here.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class TDocument : public Object {
 public:
  // The argument is ignored.
  static std::shared_ptr<TDocument> New(const Value& xIgnorado = Value());
  TDocument();
  ~TDocument() override;

  std::string_view ClassName() const override { return "TDocument"; }
  // Answers every public operation below by name.
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  // ---- life cycle and persistence (TDocument.cpp)
  TDocument& Init(const Value& xIgnorado = Value());
  TDocument* Create();
  // Ends every object that answers End and empties `aObjects`; the other
  // members keep their values.
  void End();
  // The template document hash (21 keys).
  Hash Save();
  // Anything but a hash counts as an empty hash.
  TDocument& Load(const Value& hDocumento);
  TDocument& MarkDirty();
  // A non-empty text becomes the file name; clears the dirty and saving flags.
  TDocument& MarkSaved(const Value& cFichero);
  bool IsLabelDocument() const;
  bool IsReportDocument() const;
  bool IsContinuousDocument() const;
  bool IsListDocument() const;
  std::string GetDefaultExtension() const;
  Hash ToJSON() { return Save(); }
  TDocument& FromJSON(const Value& hDocumento) { return Load(hDocumento); }

  // ---- layers (TDocumentNormalizar.cpp)
  // The layer under the integer form of the id, else layer "0".
  Hash GetLayer(const Value& nLayerId) const;
  std::string GetLayerCondition(const Value& nLayerId) const;
  bool IsLayerVisibleInDesign(const Value& nLayerId) const;

  // ---- objects (TDocumentObjetos.cpp)
  // A new object of the class the tag names exactly, with this document as
  // its parent; nil for a tag that names no class.
  Value CreateObjectByType(const Value& cTipo);
  // The object built from an entry: created by its "cType", loaded, created.
  Value CreateObjectFromData(const Value& hEntrada);
  // Each object's `nZIndex` := its 1-based position in `aObjects`.
  TDocument& NormalizeZIndex();

  std::string cFormatVersion = "1.0";
  std::string cTemplateId;
  std::string cTemplateName = "Documento";
  std::string cDocumentKind = "report";
  std::string cPaperFormat = "a4";
  std::string cPaperOrientation = "portrait";
  std::string tModifiedAt;
  std::string cFileName;
  std::string cCurrentFileName;
  bool lDirty = false;
  bool lSaving = false;
  std::string tLastSavedAt;
  Number nPaperWidth{210.0, 0};
  Number nPaperHeight{297.0, 0};
  std::string cPaperHeightMode = "fixed";
  Number nDesignHeight{250.0, 0};
  Number nContinuousBottomMargin{5.0, 0};
  Number nZoom{100.0, 0};  // designer only; not part of the format
  bool lFitPage = true;    // designer only; not part of the format
  bool lShowGrid = true;
  Hash hUserVars;
  Hash hAcumVars;
  Hash hImportMetadata;
  Hash hLabelLayout;
  Hash hLayers;
  Array aObjects;

 private:
  static Hash DefaultLabelLayout();
  static Hash NormalizarDefinicionesVariables(const Value& hDefiniciones);
  static std::string NormalizarDocumentKind(const Value& x);
  static std::string NormalizarPaperFormat(const Value& x);
  static std::string NormalizarPaperOrientation(const Value& x);
  static std::string NormalizarPaperHeightMode(const Value& x);
  static Hash NormalizarCapas(const Value& xCapas);
  static std::string InferirPaperFormat(const Number& nAncho, const Number& nAlto);
  static std::string InferirPaperOrientation(const Number& nAncho, const Number& nAlto);
  static Hash NormalizarLabelLayout(const Value& hLayout);
  static std::string CurrentTimestamp();

  static Value HGet(const Value& h, std::string_view cClave, const Value& xDefecto = Value());
  static Value HSet(const Value& h, std::string_view cClave, Value xValor);
  static Array HashKeys(const Value& h);
  static std::string ValueString(const Value& x);
  static Number ValueNumber(const Value& x);
  static Number ValueInt(const Value& x);
  static bool ValueBool(const Value& x);
  static bool IsHexColor(const Value& x);
};

}  // namespace zr
