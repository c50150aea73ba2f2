// TFormattedText.cpp - run definitions kept as loaded, evaluated per
// composition into the runs of the item.
#include "engine/texts/TFormattedText.h"

#include "engine/objects/ContextoObjeto.h"

namespace zr {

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
      if (!hDef) continue;
      Hash r = hDef->Clone();
      const Value* e = hDef->Find("cExpression");
      const Value cFormula = e ? Value(ValorAString(*e)) : Value("\"\"");
      r.Set("cText", Value(ValorAString(ctx.EvaluarFormula(cFormula))));
      aRuns.Add(Value(std::move(r)));
    }
  }
  Hash h = item.AsHash();
  h.Set("tipo", Value("texto_formateado"));
  h.Set("runs", Value(std::move(aRuns)));
  return item;
}

}  // namespace zr
