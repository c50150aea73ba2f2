// TFormattedText.h - a text whose characters are also described as styled
// runs, so that a renderer can print parts of one box in different styles.
//
// A formatted text is a TText with one more key, "aRichTextRuns": the run
// definitions, hashes with a formula "cExpression" and any style keys, which
// the system passes on without reading them. Load keeps the entry's array
// itself and Save writes that same array back (shared, not copied); End
// gives the object a new empty array rather than clearing the one a
// document may still hold.
//
// Each composition gives the text's item with "tipo" "texto_formateado" and
// a 58th key "runs": per hash element of the definitions, in order, a clone
// of it whose "cText" (kept in place, or added last) holds its formula's
// text. Elements that are not hashes are skipped. Nothing checks that the
// runs spell "texto", but what the text drops from its own value (blanks
// trimmed, blank lines not kept) is dropped from the runs' joined texts too,
// each kept byte staying with its run (a line break that joins two kept
// lines with the run of the break it stands for), so runs that spelled the
// evaluated text spell "texto". Run failures print their error text and
// raise no flag.
#pragma once

#include <memory>

#include "engine/texts/TText.h"

namespace zr {

class TFormattedText : public TText {
 public:
  static std::shared_ptr<TFormattedText> New(Object* oParent = nullptr);

  std::string_view ClassName() const override { return "TFormattedText"; }

  Value aRichTextRuns = Value(Array());

  TFormattedText& Init(Object* oOwner) override;
  TFormattedText* Create() override;
  void End() override;
  Hash Save() override;
  TFormattedText& Load(const Value& hEntry) override;
  Value GenerarRenderizable(Object* oContext) override;

 protected:
  Value* Miembro(std::string_view cNombre) override;

 private:
  // Gives each run only the bytes of "texto" it holds: the runs' texts, taken
  // together, are trimmed and lose their blank lines as the text's own does,
  // so that runs evaluated to spell the text still spell it.
  void AjustarRunsAlTexto(Array& aRuns) const;
};

}  // namespace zr
