// TDocumentNormalizar.cpp - the normalisation rules of the template document
// format: document kind, paper, variable definitions, label layout, layers.
#include <array>
#include <cmath>
#include <utility>

#include "engine/templates/TDocument.h"
#include "engine/templates/ValoresPlantilla.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

struct FormatoPapel {
  std::string_view cId;
  double nAncho;
  double nAlto;
};

// Looked through in this order; the first that fits in either orientation wins.
constexpr std::array<FormatoPapel, 5> kFormatosPapel = {{
    {"a4", 210.0, 297.0},
    {"a5", 148.0, 210.0},
    {"letter", 215.9, 279.4},
    {"ticket-80", 80.0, 200.0},
    {"ticket-58", 58.0, 200.0},
}};

constexpr double kToleranciaPapel = 0.01;  // mm, strict

bool Cerca(double a, double b) { return std::fabs(a - b) < kToleranciaPapel; }

// The trimmed text form, as a text of its own.
std::string TextoRecortado(const Value& x) { return std::string(Trim(ValueText(x))); }

}  // namespace

std::string TDocument::NormalizarDocumentKind(const Value& x) {
  const std::string c = Lower(TextoRecortado(x));
  return c == "label" ? "label" : "report";
}

std::string TDocument::NormalizarPaperFormat(const Value& x) {
  std::string c = Lower(TextoRecortado(x));
  return c.empty() ? "custom" : c;
}

std::string TDocument::NormalizarPaperOrientation(const Value& x) {
  return Lower(TextoRecortado(x)) == "landscape" ? "landscape" : "portrait";
}

std::string TDocument::NormalizarPaperHeightMode(const Value& x) {
  return Lower(TextoRecortado(x)) == "content" ? "content" : "fixed";
}

std::string TDocument::InferirPaperFormat(const Number& nAncho, const Number& nAlto) {
  const double w = nAncho.value;
  const double h = nAlto.value;
  for (const FormatoPapel& f : kFormatosPapel) {
    if ((Cerca(w, f.nAncho) && Cerca(h, f.nAlto)) || (Cerca(w, f.nAlto) && Cerca(h, f.nAncho)))
      return std::string(f.cId);
  }
  return "custom";
}

std::string TDocument::InferirPaperOrientation(const Number& nAncho, const Number& nAlto) {
  return nAncho.value > nAlto.value ? "landscape" : "portrait";
}

Hash TDocument::NormalizarDefinicionesVariables(const Value& hDefiniciones) {
  Hash hResultado;
  const Hash* pDefiniciones = hDefiniciones.HashIf();
  if (pDefiniciones == nullptr) return hResultado;
  for (const auto& [kNombre, xDefinicion] : *pDefiniciones) {
    const std::string_view cNombre = Trim(kNombre);
    if (cNombre.empty()) continue;
    const Value hDef = xDefinicion.IsHash() ? xDefinicion : Value(Hash());
    Hash hVariable;
    hVariable.Set("tipo", Value(ValueString(HGet(hDef, "tipo", Value("texto")))));
    hVariable.Set("formula", Value(ValueString(HGet(hDef, "formula", Value("")))));
    hResultado.Set(cNombre, Value(std::move(hVariable)));
  }
  return hResultado;
}

Hash TDocument::NormalizarLabelLayout(const Value& hLayout) {
  Hash hResultado = DefaultLabelLayout();
  const Value hFuente = hLayout.IsHash() ? hLayout : Value(Hash());
  const Number kUnMilimetro{1.0, 1};
  const Number kCero{0.0, 1};
  for (std::size_t i = 0; i < hResultado.Len(); ++i) {
    const std::string cClave(hResultado.KeyAt(i));
    Value& xDestino = hResultado.ValueAt(i);
    const Value x = HGet(hFuente, cClave, xDestino);
    if (cClave == "nLabelWidth" || cClave == "nLabelHeight") {
      xDestino = Value(Number::Max(ValueNumber(x), kUnMilimetro));
    } else if (cClave == "nColumns" || cClave == "nRows") {
      xDestino = Value(Number::Max(ValueInt(x), Number{1.0, 0}));
    } else if (cClave == "cFlow") {
      std::string c = ValueString(x);
      const bool lValido = TextEqualNonExact(c, "row") || TextEqualNonExact(c, "column");
      xDestino = Value(lValido ? std::move(c) : std::string("row"));
    } else if (cClave == "cLabelFormat") {
      std::string c = TextoRecortado(x);
      xDestino = Value(c.empty() ? std::string("manual") : std::move(c));
    } else if (cClave == "nPrintOffsetX" || cClave == "nPrintOffsetY") {
      xDestino = Value(ValueNumber(x));
    } else {  // margins and gaps
      xDestino = Value(Number::Max(ValueNumber(x), kCero));
    }
  }
  return hResultado;
}

// ---- layers

namespace {

// Calls f(id, element) for every layer element of a layer map given as a hash
// or an array, in order, with the id the element resolves to.
template <class F>
void RecorrerCapas(const Value& xCapas, F&& f) {
  const auto visitar = [&](const Value& xElemento, Number nIdDefecto) {
    const Hash* pElemento = xElemento.HashIf();
    if (pElemento == nullptr) return;
    const Value* pId = pElemento->Find("nId");
    f(pId ? plantilla::ValueInt(*pId) : nIdDefecto, *pElemento);
  };
  if (const Array* pLista = xCapas.ArrayIf()) {
    for (std::size_t i = 0; i < pLista->Len(); ++i)
      visitar((*pLista)[i], Number{static_cast<double>(i), 0});
  } else if (const Hash* pMapa = xCapas.HashIf()) {
    for (const auto& [k, x] : *pMapa) visitar(x, plantilla::ValueInt(Value(k)));
  }
}

Hash CapaPorDefecto() {
  Hash h;
  h.Set("nId", Value(0));
  h.Set("cName", Value("Capa 1"));
  h.Set("cCondition", Value(""));
  h.Set("lDesignerVisible", Value(true));
  h.Set("cColor", Value("#000000"));
  return h;
}

// The normalised definition of one layer element under its resolved id.
Hash DefinicionCapa(const Number& nId, const Hash& hElemento) {
  const Value e(hElemento);
  Hash hCapa;
  hCapa.Set("nId", Value(nId));
  std::string cNombre = TextoRecortado(HGet(e, "cName", Value("")));
  hCapa.Set("cName", Value(cNombre.empty() ? "Capa " + NumberTextTrim(nId.value + 1.0, 0) : std::move(cNombre)));
  hCapa.Set("cCondition", Value(TextoRecortado(HGet(e, "cCondition", Value("")))));
  // Only a stored false hides a layer; missing, null or any other value shows it.
  const Value* pVisible = hElemento.Find("lDesignerVisible");
  hCapa.Set("lDesignerVisible", Value(!(pVisible && pVisible->IsLogical() && !pVisible->AsLogical())));
  const Value cColor(Lower(TextoRecortado(HGet(e, "cColor", Value("")))));
  hCapa.Set("cColor", plantilla::IsHexColor(cColor) ? cColor : Value("#000000"));
  return hCapa;
}

}  // namespace

Hash TDocument::NormalizarCapas(const Value& xCapas) {
  Hash hResultado;
  RecorrerCapas(xCapas, [&](const Number& nId, const Hash& hElemento) {
    hResultado.Set(NumberTextTrim(nId.value, 0), Value(DefinicionCapa(nId, hElemento)));
  });
  if (!hResultado.Has("0")) hResultado.Set("0", Value(CapaPorDefecto()));
  return hResultado;
}

namespace {

// The element of a layer map that stands for a layer id: its own, else
// layer 0's, else none (the default layer), with the id it resolves to.
struct CapaElegida {
  const Hash* pElemento = nullptr;
  Number nId;
};

CapaElegida ElegirCapa(const Hash& hLayers, const Value& nLayerId) {
  const double nBuscado = plantilla::ValueInt(nLayerId).value;
  CapaElegida oCapa;
  CapaElegida oCero;
  RecorrerCapas(Value(hLayers), [&](const Number& nId, const Hash& hElemento) {
    if (nId.value == nBuscado) oCapa = {&hElemento, nId};
    if (nId.value == 0.0) oCero = {&hElemento, nId};
  });
  return oCapa.pElemento ? oCapa : oCero;
}

}  // namespace

// The same layer as in the normalised map, without building the whole map:
// objects ask for their layer at every visibility test.
Hash TDocument::GetLayer(const Value& nLayerId) const {
  const CapaElegida o = ElegirCapa(hLayers, nLayerId);
  return o.pElemento ? DefinicionCapa(o.nId, *o.pElemento) : CapaPorDefecto();
}

// GetLayer's "cCondition" without building the definition around it.
std::string TDocument::GetLayerCondition(const Value& nLayerId) const {
  const CapaElegida o = ElegirCapa(hLayers, nLayerId);
  return o.pElemento ? TextoRecortado(HGet(Value(*o.pElemento), "cCondition", Value(""))) : std::string();
}

bool TDocument::IsLayerVisibleInDesign(const Value& nLayerId) const {
  const Value x = HGet(Value(GetLayer(nLayerId)), "lDesignerVisible", Value(true));
  return !(x.IsLogical() && !x.AsLogical());
}

}  // namespace zr
