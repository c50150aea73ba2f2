// TMotorPaginacion.cpp - pages of a run: content-high and fixed pages,
// distributing items, and cutting a text into its page fragments. Line
// breaking and run re-slicing are in TMotorPaginacionLineas.cpp.
#include "engine/run/TMotorPaginacion.h"

#include <algorithm>
#include <array>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/ValoresMotor.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// True only for a text value equal to s. A missing key or a non-text value gives false.
bool IsText(const Value* v, std::string_view s) { return v != nullptr && v->IsText() && v->AsText() == s; }

double Positive(double v) { return std::max(0.0, v); }

// The id of fragment k (k >= 2) of a source whose id is cId.
std::string FragmentId(const std::string& cId, std::size_t k) {
  // For example, id "t1" with k 2 gives "t1__page_2".
  std::string c = cId;
  c.append("__page_").append(std::to_string(k));
  return c;
}

}  // namespace

std::shared_ptr<TMotorPaginacion> TMotorPaginacion::New(const Value& hOpciones_) {
  auto o = std::make_shared<TMotorPaginacion>();
  o->Init(hOpciones_);
  return o;
}

TMotorPaginacion::TMotorPaginacion() = default;
TMotorPaginacion::~TMotorPaginacion() = default;

// Clears both flags on every Init. The options go through SetOpciones, so anything that is not a
// hash becomes an empty hash.
TMotorPaginacion& TMotorPaginacion::Init(const Value& hOpciones_) {
  SetOpciones(hOpciones_);
  lCreated = false;
  lIgnorarSaltosPagina = false;
  return *this;
}

TMotorPaginacion* TMotorPaginacion::Create() {
  lCreated = true;
  return this;
}

void TMotorPaginacion::End() {
  hOpciones = Hash();
  lCreated = false;
  lIgnorarSaltosPagina = false;
}

TMotorPaginacion& TMotorPaginacion::SetOpciones(const Value& hOpciones_) {
  hOpciones = hOpciones_.IsHash() ? hOpciones_.AsHash() : Hash();
  return *this;
}

TMotorPaginacion& TMotorPaginacion::SetIgnorarSaltosPagina(const Value& lValue) {
  // Only a logical true turns the flag on. Any other value turns it off.
  lIgnorarSaltosPagina = lValue.IsLogical() && lValue.AsLogical();
  return *this;
}

Value TMotorPaginacion::HGet(const Value& h, std::string_view key, const Value& def) {
  return zr::HGet(h, key, def);
}

Number TMotorPaginacion::ValueNumber(const Value& x) { return motor::ValueNumber(x); }

// Returns one document. A mode of "content" after trimming and lowercasing gives a single page as
// tall as its contents. Any other mode, or a non-text mode, gives fixed-height pages filled by
// DividirObjetos.
std::shared_ptr<TDocumentoRenderizable> TMotorPaginacion::Paginar(const Value& hPagina,
                                                                  const Value& aObjetos) {
  const Number nAncho = ValueNumber(HGet(hPagina, "ancho", Value(0)));
  const Number nAlto = ValueNumber(HGet(hPagina, "alto", Value(0)));
  const Value xModo = HGet(hPagina, "modoAlto", Value("fixed"));
  const std::string cModo = xModo.IsText() ? Lower(Trim(xModo.AsText())) : std::string("fixed");
  const bool lContent = cModo == "content";
  Value xAlto(nAlto);
  if (lContent) {
    // The default bottom margin for content-high pages is 5.
    const double nMargen = ValueNumber(HGet(hPagina, "margenInferiorContinuo", Value(5))).value;
    xAlto = Value::Num(CalcularAltoContenido(aObjetos, nMargen));
  }
  auto oDoc = TDocumentoRenderizable::New(Value(nAncho), xAlto);
  oDoc->Create();
  oDoc->SetPaperHeightMode(Value(lContent ? "content" : "fixed"));
  if (lContent) {
    oDoc->AddPagina(aObjetos.IsArray() ? aObjetos : Value(Array()));
    return oDoc;
  }
  const Array aPaginas = DividirObjetos(aObjetos);
  for (const Value& aItems : aPaginas) oDoc->AddPagina(aItems);
  return oDoc;
}

// The page height is the lowest item bottom plus the margin, and never less than 1. For example,
// an item at y 100 with alto 20 and sombraTamano 3, plus margin 5, gives 128. Negative heights and
// shadows count as 0.
double TMotorPaginacion::CalcularAltoContenido(const Value& aObjetos, double nMargen) const {
  const Array* a = aObjetos.ArrayIf();
  // With no item list the height is just the margin, but at least 1.
  if (a == nullptr) return std::max(1.0, nMargen);
  double nFondo = 0.0;
  for (const Value& x : *a) {
    if (!x.IsHash()) continue;
    const double nBajo = motor::NumberAt(x, "y") + Positive(motor::NumberAt(x, "alto")) +
                         Positive(motor::NumberAt(x, "sombraTamano"));
    nFondo = std::max(nFondo, nBajo);
  }
  return std::max(1.0, nFondo + Positive(nMargen));
}

// Always returns at least one page. Items that are not hashes are dropped, and items that cannot
// be cut all go to the first page. Fragment k of a cut text goes to page k, so a text cut in three
// adds pieces to pages 1, 2 and 3.
Array TMotorPaginacion::DividirObjetos(const Value& aObjetos) {
  Array aPaginas;
  aPaginas.Add(Value(Array()));
  const Array* a = aObjetos.ArrayIf();
  if (a == nullptr) return aPaginas;
  Array aPrimera = aPaginas[0].AsArray();
  aPrimera.Reserve(a->Len());
  // Items live apart from each other: ask for the hash a few places ahead
  // while this one is looked at.
  constexpr std::size_t kAdelanto = 8;
  const std::size_t n = a->Len();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAdelanto < n) {
      // The prefetch is only a hint to the processor and has no effect on the result.
      if (const Hash* p = (*a)[i + kAdelanto].HashIf()) __builtin_prefetch(p->Identity());
    }
    const Value& x = (*a)[i];
    const Hash* h = x.HashIf();
    if (h == nullptr) continue;
    if (!PuedeCortarse(*h)) {
      aPrimera.Add(x);
      continue;
    }
    const Array aPiezas = DividirTexto(x);
    for (std::size_t k = 0; k < aPiezas.Len(); ++k) {
      if (k >= aPaginas.Len()) aPaginas.Add(Value(Array()));
      Array aPagina = aPaginas[k].AsArray();
      aPagina.Add(aPiezas[k]);
    }
  }
  return aPaginas;
}

bool TMotorPaginacion::PuedeCortarse(const Hash& hItem) const {
  // While page breaks are ignored, nothing can be cut. Labels rely on this.
  if (lIgnorarSaltosPagina) return false;
  // Most items do not allow breaks: one lookup settles them.
  const Value* salto = hItem.Find("permiteSaltoPagina");
  // Only a logical true in permiteSaltoPagina allows a cut.
  if (salto == nullptr || !salto->IsLogical() || !salto->AsLogical()) return false;
  const Value* tipo = hItem.Find("tipo");
  return IsText(tipo, "texto") || IsText(tipo, "texto_formateado");
}

Array TMotorPaginacion::DividirTexto(const Value& hItem) {
  Array aEntero;
  aEntero.Add(hItem);
  const Hash* pItem = hItem.HashIf();
  // An item that cannot be cut comes back alone in a one-element list.
  if (pItem == nullptr || !PuedeCortarse(*pItem)) return aEntero;
  const Hash& hSrc = *pItem;

  std::string cNormalizado;
  const std::vector<LineaVisual> aLineas = LineasVisuales(hSrc, cNormalizado);
  const std::vector<GrupoLineas> aGrupos = FragmentarLineas(hSrc, aLineas);
  // A text whose lines fit in one group is not cut.
  if (aGrupos.size() <= 1) return aEntero;

  const bool lFormateado = IsText(hSrc.Find("tipo"), "texto_formateado");
  RunsFuente oRuns;
  if (lFormateado) oRuns = PrepararRuns(hSrc.Get("runs", Value(Array())));
  // Runs are rebuilt only when the source's runs are an array. Otherwise each fragment gets an
  // empty runs list.
  const bool lHayRuns = lFormateado && hSrc.Get("runs", Value(Array())).IsArray();

  const Value xId = hSrc.Get("id", Value(""));
  // A blank or non-text id counts as no id of its own, and then the fragments keep the source's id
  // unchanged.
  const bool lIdPropio = xId.IsText() && !IsBlankText(xId.AsText());

  Array aFragmentos;
  aFragmentos.Reserve(aGrupos.size());
  for (std::size_t k = 1; k <= aGrupos.size(); ++k) {
    const GrupoLineas grupo = aGrupos[k - 1];
    Hash hFrag;
    hFrag.Reserve(hSrc.Len() + 5);
    for (const auto& [cClave, xValor] : hSrc) {
      // What a page-count text kept for the refresh stays behind: the lines
      // of a fragment are those of the value it was composed with.
      if (cClave == TContextoEjecucion::kClaveEstadoComposicion) continue;
      // The text and the runs are replaced below: never copy them.
      const bool lSustituida = cClave == "texto" || (lFormateado && cClave == "runs");
      hFrag.Set(cClave, lSustituida ? Value() : xValor.Clone());
    }
    std::string cTexto = UnirLineas(aLineas, grupo);
    if (lFormateado) {
      Array aFragRuns = lHayRuns ? FragmentRichTextRuns(oRuns, cNormalizado, aLineas, grupo) : Array();
      hFrag.Set("texto", Value(std::move(cTexto)));
      hFrag.Set("runs", Value(std::move(aFragRuns)));
    } else {
      hFrag.Set("texto", Value(std::move(cTexto)));
    }
    Array aFinales;
    aFinales.Reserve(grupo.second - grupo.first);
    // One paragraph-end flag for each line in the half-open range [first, second) of this
    // fragment.
    for (std::size_t i = grupo.first; i < grupo.second; ++i) aFinales.Add(Value(aLineas[i].finParrafo));
    hFrag.Set("finalesParrafo", Value(std::move(aFinales)));
    // Each fragment records the source id and its own one-based continuation number.
    hFrag.Set("idOrigenPaginacion", xId);
    hFrag.Set("nPaginaContinuacion", Value(static_cast<std::int64_t>(k)));
    // Only fragments 2 and later get a new id. The first keeps the source's.
    if (k >= 2 && lIdPropio) hFrag.Set("id", Value(FragmentId(xId.AsText(), k)));
    aFragmentos.Add(Value(std::move(hFrag)));
  }
  return aFragmentos;
}

// ---------------------------------------------------------------- by name

bool TMotorPaginacion::RespondsTo(std::string_view op) const {
  // The seven names that Send has a branch for.
  static constexpr std::array<std::string_view, 7> kOps = {
      "Init", "Create", "End", "SetOpciones", "SetIgnorarSaltosPagina", "Paginar",
      "DividirObjetos"};
  for (std::string_view o : kOps)
    if (o == op) return true;
  return false;
}

Value TMotorPaginacion::Send(std::string_view op, std::span<const Value> args) {
  // Missing arguments read as nil.
  const Value a0 = args.size() > 0 ? args[0] : Value();
  const Value a1 = args.size() > 1 ? args[1] : Value();
  auto self = [this] { return Value(weak_from_this().lock()); };
  // Both Paginar and DividirObjetos are sent a nil argument when called with no arguments.
  if (op == "Paginar") return Value(Paginar(a0, a1));
  if (op == "DividirObjetos") return Value(DividirObjetos(a0));
  if (op == "SetIgnorarSaltosPagina") {
    SetIgnorarSaltosPagina(a0);
    return self();
  }
  if (op == "SetOpciones") {
    SetOpciones(a0);
    return self();
  }
  if (op == "Init") {
    Init(a0);
    return self();
  }
  if (op == "Create") return Create() != nullptr ? self() : Value();
  if (op == "End") {
    End();
    return Value();
  }
  // Unknown operations answer nil.
  return Value();
}

}  // namespace zr
