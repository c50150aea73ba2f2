// TObjectBase.cpp - common keys, coercions, visibility and colours of every
// report object.
#include "engine/objects/TObjectBase.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/objects/ContextoObjeto.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Holds the behaviour that every report object shares. One table of 46 name and member-pointer
// pairs drives Save, Load, Miembro and ClavesComunes, so the keys keep a single order. Send
// handles the named operations first and then falls to Miembro, which subclasses extend with their
// own members. Visibility walks the owner chain to the document for its layer answers, then
// evaluates the layer condition and the object's own condition through the context, and records a
// discard reason on each failure. A colour comes from a formula evaluated through the context and
// checked as "#rrggbb", with the default used otherwise.
struct CampoComun {
  std::string_view cNombre;
  Value TObjectBase::*pMiembro;
};

// The common keys of an object entry, in declaration order.
const std::array<CampoComun, 46> kCamposComunes = {{
    {"cId", &TObjectBase::cId},
    {"cName", &TObjectBase::cName},
    {"cType", &TObjectBase::cType},
    {"nLeft", &TObjectBase::nLeft},
    {"nTop", &TObjectBase::nTop},
    {"nWidth", &TObjectBase::nWidth},
    {"nHeight", &TObjectBase::nHeight},
    {"lVisible", &TObjectBase::lVisible},
    {"lLocked", &TObjectBase::lLocked},
    {"lSelected", &TObjectBase::lSelected},
    {"nLayerId", &TObjectBase::nLayerId},
    {"nZIndex", &TObjectBase::nZIndex},
    {"cBorderColor", &TObjectBase::cBorderColor},
    {"cBorderColorFormula", &TObjectBase::cBorderColorFormula},
    {"nBorderWidth", &TObjectBase::nBorderWidth},
    {"lBorderTop", &TObjectBase::lBorderTop},
    {"lBorderRight", &TObjectBase::lBorderRight},
    {"lBorderBottom", &TObjectBase::lBorderBottom},
    {"lBorderLeft", &TObjectBase::lBorderLeft},
    {"cBackgroundColor", &TObjectBase::cBackgroundColor},
    {"cBackgroundColorFormula", &TObjectBase::cBackgroundColorFormula},
    {"cFillStyle", &TObjectBase::cFillStyle},
    {"nPattern", &TObjectBase::nPattern},
    {"cFillColor2", &TObjectBase::cFillColor2},
    {"cFillColor2Formula", &TObjectBase::cFillColor2Formula},
    {"cFillColor3", &TObjectBase::cFillColor3},
    {"cFillColor3Formula", &TObjectBase::cFillColor3Formula},
    {"nFillOpacity", &TObjectBase::nFillOpacity},
    {"nFillGradientFactor", &TObjectBase::nFillGradientFactor},
    {"nRounded", &TObjectBase::nRounded},
    {"nShadowSize", &TObjectBase::nShadowSize},
    {"nShadowTransparency", &TObjectBase::nShadowTransparency},
    {"cShadowColor", &TObjectBase::cShadowColor},
    {"cShadowColorFormula", &TObjectBase::cShadowColorFormula},
    {"nRotation", &TObjectBase::nRotation},
    {"nOpacity", &TObjectBase::nOpacity},
    {"cCondition", &TObjectBase::cCondition},
    {"nPaddingTop", &TObjectBase::nPaddingTop},
    {"nPaddingRight", &TObjectBase::nPaddingRight},
    {"nPaddingBottom", &TObjectBase::nPaddingBottom},
    {"nPaddingLeft", &TObjectBase::nPaddingLeft},
    {"nZr12LinkID", &TObjectBase::nZr12LinkID},
    {"nZr12LinkToID", &TObjectBase::nZr12LinkToID},
    {"nZr12LinkMode", &TObjectBase::nZr12LinkMode},
    {"nZr12GroupId", &TObjectBase::nZr12GroupId},
    {"lZr12WrapBefore", &TObjectBase::lZr12WrapBefore},
}};

// Built once from kCamposComunes, so the name list cannot drift from the member table; both arrays
// must keep the same size of 46.
const std::array<std::string_view, 46> kClavesComunes = [] {
  std::array<std::string_view, 46> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = kCamposComunes[i].cNombre;
  return a;
}();

// These are the names RespondsTo accepts besides members; each one has its own branch in Send.
constexpr std::array<std::string_view, 13> kOperaciones = {
    "Init", "Create", "End", "NRight", "NBottom", "Save", "Load", "ToJSON", "FromJSON",
    "GenerarRenderizable", "EvaluarColor", "EsVisibleEnEjecucion", "oParent"};

// An owner chain longer than this is taken for a cycle.
constexpr int kMaxNivelesDueno = 256;

// A missing argument reads as one shared nil Value, so Send can index args without checking their
// count; the static keeps the returned reference valid.
const Value& Arg(std::span<const Value> args, std::size_t i) {
  static const Value kNil;
  return i < args.size() ? args[i] : kNil;
}

// Any argument that is not an object reads as nullptr.
Object* ObjetoDe(const Value& v) { return v.IsObject() ? v.AsObject().get() : nullptr; }

}  // namespace

std::shared_ptr<TObjectBase> TObjectBase::New(Object* oOwner) {
  auto o = std::make_shared<TObjectBase>();
  o->Init(oOwner);
  return o;
}

std::span<const std::string_view> TObjectBase::ClavesComunes() { return kClavesComunes; }

// ---- by name

Value* TObjectBase::Miembro(std::string_view cNombre) {
  // Names in the table are unique, so the first match is the member; this is a linear scan over 46
  // entries.
  for (const auto& c : kCamposComunes) {
    if (c.cNombre == cNombre) return &(this->*c.pMiembro);
  }
  return nullptr;
}

bool TObjectBase::RespondsTo(std::string_view op) const {
  if (std::find(kOperaciones.begin(), kOperaciones.end(), op) != kOperaciones.end()) return true;
  // Miembro is non-const, but only the nullness of its result is used here and nothing is written
  // through it.
  return const_cast<TObjectBase*>(this)->Miembro(op) != nullptr;
}

// lock() gives an empty pointer when no shared_ptr owns this object, and the result is then nil.
Value TObjectBase::ComoValor() { return Value(weak_from_this().lock()); }

Value TObjectBase::ObjetoComoValor(Object* oObjeto) {
  return oObjeto ? Value(oObjeto->weak_from_this().lock()) : Value();
}

Value TObjectBase::Send(std::string_view op, std::span<const Value> args) {
  // The comma operator runs Init first and then answers this object as a value.
  if (op == "Init") return Init(ObjetoDe(Arg(args, 0))), ComoValor();
  if (op == "Create") return Create() ? ComoValor() : Value();
  if (op == "End") return End(), Value();
  // Send answers with a Number sum, while NRight below answers with a plain double; for example,
  // nLeft "12,5" and nWidth 10 give 22.5.
  if (op == "NRight") return Value(Number::Add(ValorANumero(nLeft), ValorANumero(nWidth)));
  if (op == "NBottom") return Value(Number::Add(ValorANumero(nTop), ValorANumero(nHeight)));
  if (op == "Save" || op == "ToJSON") return Value(Save());
  if (op == "Load" || op == "FromJSON") return Load(Arg(args, 0)), ComoValor();
  if (op == "GenerarRenderizable") return GenerarRenderizable(ObjetoDe(Arg(args, 0)));
  if (op == "EvaluarColor") {
    return Value(EvaluarColor(ObjetoDe(Arg(args, 0)), Arg(args, 1), Arg(args, 2), Arg(args, 3)));
  }
  if (op == "EsVisibleEnEjecucion") return Value(EsVisibleEnEjecucion(ObjetoDe(Arg(args, 0))));
  // An argument sets the owner, and a non-object argument clears it; the answer is the owner, or
  // nil once it is gone or when it is not held by a shared owner.
  if (op == "oParent") {
    if (!args.empty()) oParent = ObjetoDe(args[0]);
    return ObjetoComoValor(oParent);
  }
  // Members are checked after the operations, so a member can never shadow an operation name; an
  // argument is stored unconverted, and the new value is returned.
  if (Value* m = Miembro(op)) {
    if (!args.empty()) *m = args[0];
    return *m;
  }
  return Value();
}

// ---- life cycle

TObjectBase& TObjectBase::Init(Object* oOwner) {
  oParent = oOwner;
  return *this;
}

TObjectBase* TObjectBase::Create() { return this; }

void TObjectBase::End() { oParent = nullptr; }

double TObjectBase::NRight() const { return ValorANumero(nLeft).value + ValorANumero(nWidth).value; }
double TObjectBase::NBottom() const { return ValorANumero(nTop).value + ValorANumero(nHeight).value; }

// ---- persistence

Hash TObjectBase::Save() {
  Hash h;
  h.Reserve(kCamposComunes.size());
  for (const auto& c : kCamposComunes) h.Set(c.cNombre, this->*c.pMiembro);
  return h;
}

void TObjectBase::LoadIfExists(const Hash& hEntry, std::string_view cKey, Value& xMiembro) {
  if (const Value* v = hEntry.Find(cKey)) xMiembro = *v;
}

TObjectBase& TObjectBase::Load(const Value& hEntry) {
  const Hash* h = hEntry.HashIf();
  // A non-hash entry leaves every member unchanged.
  if (!h) return *this;
  // An absent key keeps the member's current value; a present key overwrites it even when its
  // value has the wrong kind.
  for (const auto& c : kCamposComunes) LoadIfExists(*h, c.cNombre, this->*c.pMiembro);
  return *this;
}

Value TObjectBase::GenerarRenderizable(Object*) { return Value(); }

// ---- coercions

std::string TObjectBase::ValorAString(const Value& x) { return ValueText(x); }

bool TObjectBase::ValorALogico(const Value& x) {
  switch (x.kind()) {
    case Kind::Logical:
      return x.AsLogical();
    case Kind::Number:
      return x.Num() != 0.0;
    case Kind::Text: {
      // Text is true when, trimmed and lower-cased, it is non-empty and found within the
      // dot-separated list, so " Yes" is true and "no" or "" is false; other kinds such as nil or
      // a hash are false.
      const std::string t = Lower(Trim(x.AsText()));
      return !t.empty() && std::string_view("1.true.t.si.y.yes").find(t) != std::string_view::npos;
    }
    default:
      return false;
  }
}

Number TObjectBase::ValorANumero(const Value& x) {
  if (x.IsNumber()) return x.AsNumber();
  if (!x.IsText()) return Number{};
  std::string t = x.AsText();
  // A decimal comma becomes a point before parsing, so "12,5" reads as 12.5; values that are
  // neither number nor text give a default-constructed Number.
  std::replace(t.begin(), t.end(), ',', '.');
  return TextToNumber(t);
}

Number TObjectBase::ValorAEntero(const Value& x) { return Number::IntPart(ValorANumero(x)); }

// ---- colours

bool TObjectBase::EsHex7(std::string_view t) {
  // Exactly seven characters: '#' followed by six hex digits in either case, so "#abc" fails on
  // length alone.
  if (t.size() != 7 || t[0] != '#') return false;
  return std::all_of(t.begin() + 1, t.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool TObjectBase::EsColorHexValido(const Value& x) {
  // The text is trimmed first, so " #FFAA00 " passes; any other kind is tested through its text
  // form.
  if (const std::string* t = x.TextIf()) return EsHex7(Trim(*t));
  return EsHex7(Trim(ValorAString(x)));
}

std::string TObjectBase::NormalizarColorTexto(const Value& x) {
  // The result is lower-cased, so "  #FFAA00" gives "#ffaa00", while "red" gives "#000000".
  std::string t = x.IsText() ? Lower(Trim(x.AsText())) : Lower(Trim(ValorAString(x)));
  return EsHex7(t) ? t : std::string("#000000");
}

std::string TObjectBase::EvaluarColor(Object* oContext, const Value& cFormula, const Value& cDefault,
                                      const Value& lStrict) {
  // lStrict passes through ValorALogico, so the nil default argument means the non-strict rule.
  return EvaluarColor(ContextoObjeto(oContext), cFormula, cDefault, ValorALogico(lStrict));
}

std::string TObjectBase::EvaluarColor(const ContextoObjeto& oContexto, const Value& cFormula,
                                      const Value& cDefault, bool lStrict) {
  const std::string cF = ValorAString(cFormula);
  const std::string_view f = Trim(cF);
  // A blank formula is not evaluated and raises no warning; the strict rule normalises the
  // default, and the non-strict rule returns its text as held, e.g. "transparent".
  if (f.empty()) return lStrict ? NormalizarColorTexto(cDefault) : ValorAString(cDefault);
  const std::string cFormulaRecortada(f);
  const std::string cValor = ValorAString(oContexto.EvaluarFormula(Value(cFormulaRecortada)));
  std::string v = Lower(Trim(cValor));
  // Only the non-strict rule also lets "transparent" through; any other result, such as "red",
  // adds a warning with the object id and the trimmed formula, then falls back.
  if (EsHex7(v) || (!lStrict && v == "transparent")) return v;
  oContexto.AddAviso(Value("Color no valido en " + ValorAString(cId) + ": " + cFormulaRecortada));
  return lStrict ? NormalizarColorTexto(cDefault) : ValorAString(cDefault);
}

// ---- padding

Hash TObjectBase::PaddingRenderizable() const {
  Hash h;
  h.Reserve(4);
  AgregarPadding(h);
  return h;
}

Value TObjectBase::PaddingDe(const Value& nPadding) {
  // A negative padding is raised to zero, so "-2" gives 0.0, and "3,5" reads as 3.5.
  return Value(Number::Max(Number{0.0, 1}, ValorANumero(nPadding)));
}

void TObjectBase::AgregarPadding(Hash& hItem) const {
  hItem.Set("paddingSuperior", PaddingDe(nPaddingTop));
  hItem.Set("paddingDerecho", PaddingDe(nPaddingRight));
  hItem.Set("paddingInferior", PaddingDe(nPaddingBottom));
  hItem.Set("paddingIzquierdo", PaddingDe(nPaddingLeft));
}

// ---- box item of rectangles and ellipses

Hash TObjectBase::RenderizableCaja(const ContextoObjeto& oContexto, std::string_view cTipo,
                                   const Value& xRedondeo) {
  // Every box colour uses the non-strict rule, so "transparent" passes through unchanged; any
  // warnings are raised in this order.
  std::string cFondo = EvaluarColor(oContexto, cBackgroundColorFormula, cBackgroundColor, false);
  std::string cRelleno2 = EvaluarColor(oContexto, cFillColor2Formula, cFillColor2, false);
  std::string cRelleno3 = EvaluarColor(oContexto, cFillColor3Formula, cFillColor3, false);
  std::string cBorde = EvaluarColor(oContexto, cBorderColorFormula, cBorderColor, false);
  std::string cSombra = EvaluarColor(oContexto, cShadowColorFormula, cShadowColor, false);
  Hash h;
  h.Reserve(29);
  h.Set("id", cId);
  h.Set("tipo", Value(cTipo));
  h.Set("x", nLeft);
  h.Set("y", nTop);
  h.Set("ancho", nWidth);
  h.Set("alto", nHeight);
  h.Set("colorBorde", Value(std::move(cBorde)));
  h.Set("grosorBorde", nBorderWidth);
  h.Set("bordeSuperior", lBorderTop);
  h.Set("bordeDerecho", lBorderRight);
  h.Set("bordeInferior", lBorderBottom);
  h.Set("bordeIzquierdo", lBorderLeft);
  h.Set("colorFondo", Value(std::move(cFondo)));
  h.Set("estiloRelleno", cFillStyle);
  h.Set("patronRelleno", nPattern);
  h.Set("colorRelleno2", Value(std::move(cRelleno2)));
  h.Set("colorRelleno3", Value(std::move(cRelleno3)));
  h.Set("opacidadRelleno", nFillOpacity);
  h.Set("factorGradienteRelleno", nFillGradientFactor);
  h.Set("redondeo", xRedondeo);
  h.Set("rotacionOriginal", nRotation);
  h.Set("rotacion", nRotation);
  h.Set("opacidad", nOpacity);
  h.Set("sombraTamano", nShadowSize);
  h.Set("sombraTransparencia", nShadowTransparency);
  h.Set("sombraColor", Value(std::move(cSombra)));
  // All three ordering keys carry the same held nZIndex, just as both rotation keys carry
  // nRotation.
  h.Set("ordenOriginal", nZIndex);
  h.Set("capa", nZIndex);
  h.Set("zIndex", nZIndex);
  return h;
}

// ---- owner chain and visibility

Object* TObjectBase::Documento() const {
  Object* o = oParent;
  // The cap of kMaxNivelesDueno steps stops a cyclic owner chain, and the walk then gives nullptr,
  // the same as finding no document.
  for (int nivel = 0; o && nivel < kMaxNivelesDueno; ++nivel) {
    // The first owner that answers both layer operations is the document, and it is checked before
    // moving further up the chain.
    if (o->RespondsTo("GetLayerCondition") && o->RespondsTo("IsLayerVisibleInDesign")) return o;
    // A report-object owner's RefDueno is read directly, so an owner that is gone ends the walk as
    // nullptr.
    if (auto* b = dynamic_cast<TObjectBase*>(o)) {
      o = b->oParent;
    } else if (o->RespondsTo("oParent")) {
      o = ObjetoDe(o->Send("oParent", {}));
    } else {
      // An owner that is neither the document nor able to answer "oParent" ends the search with no
      // document.
      return nullptr;
    }
  }
  return nullptr;
}

std::string TObjectBase::CondicionCapa() const {
  Object* d = Documento();
  // Without a document the layer condition is empty, so the run-mode check skips it.
  if (!d) return std::string();
  // The layer id is passed as the integer part of nLayerId, read as a number.
  const Value a[] = {Value(ValorAEntero(nLayerId))};
  return ValorAString(d->Send("GetLayerCondition", a));
}

bool TObjectBase::EsVisiblePorCapaEnDisenador() const {
  Object* d = Documento();
  // Without a document, every layer counts as visible in the designer.
  if (!d) return true;
  const Value a[] = {Value(ValorAEntero(nLayerId))};
  return ValorALogico(d->Send("IsLayerVisibleInDesign", a));
}

bool TObjectBase::HashVisible(const Value& hResult) {
  const Hash* h = hResult.HashIf();
  // Anything that is not a hash, or a hash without a true "lVisible", counts as not visible.
  if (!h) return false;
  const Value* v = h->Find("lVisible");
  return v && ValorALogico(*v);
}

bool TObjectBase::EsVisibleEnEjecucion(Object* oContext) {
  return EsVisibleEnEjecucion(ContextoObjeto(oContext));
}

bool TObjectBase::EsVisibleEnEjecucion(const ContextoObjeto& oContexto) {
  // lVisible is checked first in both modes; each failed check records one reason through
  // DescartarObjeto and stops there.
  if (!ValorALogico(lVisible)) {
    oContexto.DescartarObjeto(this, Value("visible=false"));
    return false;
  }
  // In designer mode the layer and object conditions are not evaluated; only design-time layer
  // visibility and the active layer decide.
  if (oContexto.EsModoDisenador()) {
    if (!EsVisiblePorCapaEnDisenador()) {
      oContexto.DescartarObjeto(this, Value("capa no visible en diseno"));
      return false;
    }
    if (!oContexto.CapaActiva(this)) {
      oContexto.DescartarObjeto(this, Value("capa no activa"));
      return false;
    }
    return true;
  }
  // The reason a failed condition result gives, or the fallback.
  auto motivo = [](const Value& r, const char* cFallback) {
    std::string m;
    // Only a non-empty "cMotivo" replaces the fallback reason.
    if (const Hash* h = r.HashIf(); h && h->Has("cMotivo")) m = ValorAString(h->Get("cMotivo"));
    return m.empty() ? std::string(cFallback) : m;
  };
  const std::string cCapa = CondicionCapa();
  if (!cCapa.empty()) {
    const Value r = oContexto.EvaluarCondicion(Value(cCapa));
    if (!HashVisible(r)) {
      const std::string m = motivo(r, "condicion de capa falsa");
      // Layer reasons get the prefix "capa: ", which keeps them apart from the object's own
      // condition reasons.
      oContexto.DescartarObjeto(this, Value("capa: " + m));
      // Only the reason "condicion no valida" also adds a warning; a condition that is merely
      // false only discards the object.
      if (m == "condicion no valida") {
        oContexto.AddAviso(Value("Condicion de capa no valida en " + ValorAString(cId) + ": " + cCapa));
      }
      return false;
    }
  }
  // A blank condition is not evaluated at all.
  if (!Trim(ValorAString(cCondition)).empty()) {
    const Value r = oContexto.EvaluarCondicion(cCondition);
    if (!HashVisible(r)) {
      const std::string m = motivo(r, "condicion falsa");
      oContexto.DescartarObjeto(this, Value(m));
      if (m == "condicion no valida") {
        oContexto.AddAviso(Value("Condicion no valida en " + ValorAString(cId) + ": " +
                                 ValorAString(cCondition)));
      }
      return false;
    }
  }
  // The active-layer check comes last in run mode, so an object that fails a condition reports
  // that reason rather than "capa no activa".
  if (!oContexto.CapaActiva(this)) {
    oContexto.DescartarObjeto(this, Value("capa no activa"));
    return false;
  }
  return true;
}

}  // namespace zr
