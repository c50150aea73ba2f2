// TFormattedText.cpp - run definitions kept as loaded, evaluated per
// composition into the runs of the item.
#include "engine/texts/TFormattedText.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/ContextoObjeto.h"
#include "engine/values/Encoding.h"

namespace zr {

// A fresh object is initialised before it is returned, so the caller never sees members that have
// not been set up.
std::shared_ptr<TFormattedText> TFormattedText::New(Object* oOwner) {
  auto o = std::make_shared<TFormattedText>();
  o->Init(oOwner);
  return o;
}

TFormattedText& TFormattedText::Init(Object* oOwner) {
  TText::Init(oOwner);
  cName = Value("Texto formateado");
  cType = Value("TFormattedText");
  aRichTextRuns = Value(Array());
  return *this;
}

TFormattedText* TFormattedText::Create() { return this; }

void TFormattedText::End() {
  aRichTextRuns = Value(Array());
  TText::End();
}

Value* TFormattedText::Miembro(std::string_view cNombre) {
  if (cNombre == "aRichTextRuns") return &aRichTextRuns;
  return TText::Miembro(cNombre);
}

Hash TFormattedText::Save() {
  Hash e = TText::Save();
  e.Set("cType", Value("TFormattedText"));
  e.Set("aRichTextRuns", aRichTextRuns);
  return e;
}

TFormattedText& TFormattedText::Load(const Value& hEntry) {
  TText::Load(hEntry);
  cType = Value("TFormattedText");
  const Value* v = hEntry.IsHash() ? hEntry.AsHash().Find("aRichTextRuns") : nullptr;
  // When the key is missing, or is not an array, the object gets an empty definition list instead,
  // and a composition then gives an empty "runs" list.
  aRichTextRuns = v && v->IsArray() ? *v : Value(Array());
  return *this;
}

Value TFormattedText::GenerarRenderizable(Object* oContext) {
  Value item = TText::GenerarRenderizable(oContext);
  if (!item.IsHash()) return item;
  const ContextoObjeto ctx(oContext);
  Array aRuns;
  if (const Array* aDefiniciones = aRichTextRuns.ArrayIf()) {
    aRuns.Reserve(aDefiniciones->Len());
    for (const Value& d : *aDefiniciones) {
      const Hash* hDef = d.HashIf();
      // Definitions that are not hashes produce no run, so the number of runs can be smaller than
      // the number of definitions.
      if (!hDef) continue;
      Hash r = hDef->Clone();
      const Value* e = hDef->Find("cExpression");
      // A definition without "cExpression" is evaluated as the formula made of two double quotes.
      // Any other value is first turned into its text form.
      const Value cFormula = e ? Value(ValorAString(*e)) : Value("\"\"");
      r.Set("cText", Value(ValorAString(ctx.EvaluarFormula(cFormula))));
      aRuns.Add(Value(std::move(r)));
    }
  }
  // Runs are adjusted only when the printed text can differ from the evaluated one, that is, when
  // blanks are trimmed or blank lines are dropped. Otherwise each run keeps its formula's full
  // text.
  if (ValorALogico(lTrimSpaces) || !ValorALogico(lKeepEmptyParagraphs)) AjustarRunsAlTexto(aRuns);
  Hash h = item.AsHash();
  h.Set("tipo", Value("texto_formateado"));
  h.Set("runs", Value(std::move(aRuns)));
  return item;
}

void TFormattedText::AjustarRunsAlTexto(Array& aRuns) const {
  if (aRuns.Empty()) return;
  std::string cUnido;
  std::vector<std::size_t> aFin;  // where each run's text ends in cUnido
  aFin.reserve(aRuns.Len());
  // The run texts are joined in run order, and aFin[i] is the end (exclusive) of run i. Example:
  // runs "ab" and "c" give cUnido "abc" and aFin {2, 3}.
  for (const Value& r : aRuns) {
    cUnido += r.AsHash().Get("cText").AsText();
    aFin.push_back(cUnido.size());
  }
  std::vector<std::string> aTextos(aRuns.Len());
  // nRun only moves forward, and the last run takes any position past its end. Runs with empty
  // text are passed over because their end equals the next start. Example: with aFin {2, 3},
  // position 1 maps to run 0 and position 2 to run 1.
  std::size_t nRun = 0;
  // The run holding a byte position; positions only grow.
  const auto duenno = [&](std::size_t p) -> std::string& {
    while (nRun + 1 < aFin.size() && aFin[nRun] <= p) ++nRun;
    return aTextos[nRun];
  };
  for (const TramoTexto& t : TramosTextoImpreso(cUnido)) {
    if (t.lSalto) {
      // A joining LF goes to the run that held the first byte of the line break it stands for.
      duenno(t.nDesde) += '\n';
      continue;
    }
    // Whole characters: one that a template's runs split goes, all of it, to
    // the run holding its first byte.
    const std::string_view cTramo = std::string_view(cUnido).substr(t.nDesde, t.nBytes);
    // Utf8CharBytes steps one whole character at a time, so a multibyte character is never split
    // between two runs.
    for (std::size_t i = 0; i < cTramo.size(); i += Utf8CharBytes(cTramo, i)) {
      duenno(t.nDesde + i).append(cTramo.substr(i, Utf8CharBytes(cTramo, i)));
    }
  }
  // A run that was given no bytes ends up with an empty "cText".
  for (std::size_t i = 0; i < aRuns.Len(); ++i) {
    Hash hRun = aRuns[i].AsHash();
    hRun.Set("cText", Value(std::move(aTextos[i])));
  }
}

}  // namespace zr
