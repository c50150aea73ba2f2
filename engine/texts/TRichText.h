// TRichText.h - the report object for a box of rich content: HTML, RTF or
// plain text, with "{{expression}}" placeholders filled from the data.
//
// The content is a formula whose value is the content itself. On every
// composition the object evaluates it, recognises its format, fills the
// placeholders, derives the plain text and an RTF version and hands all of
// them, with the box's border, fill, shadow and padding, to the output
// document in one "texto_enriquecido" item of 34 keys. The system does not
// lay rich content out: the renderer reads those keys.
//
// What a caller may assume:
// - Placeholders are filled only when the content formula is a text literal,
//   that is, when the template itself holds the content; content that comes
//   from data (a field, a file) is never scanned, so data never runs a
//   formula.
// - The format is the one the content has before its placeholders are
//   filled, and every inserted value is escaped for that format, so a value
//   never turns into markup.
// - Nothing is kept between compositions; End clears the content.
//
// Members are public Values holding what the template gave, like the base's.
#pragma once

#include <memory>
#include <string_view>

#include "engine/objects/TObjectBase.h"

namespace zr {

class TRichText : public TObjectBase {
 public:
  static std::shared_ptr<TRichText> New(Object* oParent = nullptr);

  std::string_view ClassName() const override { return "TRichText"; }

  TRichText& Init(Object* oOwner) override;
  TRichText* Create() override;
  // Clears the content, then the owner.
  void End() override;
  // The common keys ("cType" "richText"), then "cContent" as held and the
  // vertical alignment and overflow in their normal forms.
  Hash Save() override;
  // The common keys, then the content formula (older content keys
  // included), "cVerticalAlign" and "cOverflow".
  TRichText& Load(const Value& hEntry) override;
  // The rich-text item, or nil when the object is not visible.
  Value GenerarRenderizable(Object* oContext) override;

  Value cContent = Value("\"<p>Texto enriquecido</p>\"");  // content formula
  Value cVerticalAlign = Value("top");                     // "top", "center" or "bottom"
  Value cOverflow = Value("hidden");                       // "hidden" or "visible"

  // Whether a content formula is one text literal (enclosing parentheses
  // and blanks aside): the content the template itself holds.
  static bool EsLiteralDeTexto(std::string_view cFormula);

 protected:
  Value* Miembro(std::string_view cNombre) override;
};

}  // namespace zr
