// TContextoEjecucionVariables.cpp - the variable map, the header-variable
// changes in force for the target record, the execution state pushed into the
// evaluator, and the evaluation operations.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/connectors/TConectorDatos.h"
#include "engine/formulas/LecturasFormula.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

bool TieneMinusculasOBordes(std::string_view s) {
  if (s.empty()) return false;
  if (IsBlankChar(s.front()) || s.back() == ' ') return true;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// Which keys of a sequence of override-merged sources end up in the result.
// A key is overridden when a later source holds a key equal to it ignoring
// case and surrounding blanks; keys that `admitida` rejects neither appear
// nor override. One entry per key of every source, in source and key order:
// 0 rejected, 1 overridden, 2 kept.
template <class Admitida>
std::vector<std::uint8_t> ClavesQueQuedan(const std::vector<const Hash*>& aFuentes,
                                          Admitida admitida) {
  std::size_t nTotal = 0;
  for (const Hash* h : aFuentes) nTotal += h->Len();
  std::vector<std::uint8_t> aEstado(nTotal, 0);
  if (nTotal == 0) return aEstado;
  // Open addressing over the comparable forms of the keys seen so far (from
  // the last source backwards); the forms are views into the sources' keys
  // or into `aPropias`, which never reallocates.
  std::size_t nHuecos = 16;
  while (nHuecos < 2 * nTotal) nHuecos *= 2;
  std::vector<std::string_view> aTabla(nHuecos);
  std::vector<std::uint8_t> aOcupado(nHuecos, 0);
  std::vector<std::string> aPropias;
  aPropias.reserve(nTotal);
  std::vector<std::string_view> aForma(nTotal);
  auto buscar = [&](std::string_view k, bool lInsertar) {
    std::size_t i = std::hash<std::string_view>{}(k) & (nHuecos - 1);
    while (aOcupado[i]) {
      if (aTabla[i] == k) return true;
      i = (i + 1) & (nHuecos - 1);
    }
    if (lInsertar) {
      aOcupado[i] = 1;
      aTabla[i] = k;
    }
    return false;
  };
  std::size_t nFin = nTotal;
  for (std::size_t s = aFuentes.size(); s-- > 0;) {
    const std::size_t nInicio = nFin - aFuentes[s]->Len();
    std::size_t j = nInicio;
    for (const auto& [k, v] : *aFuentes[s]) {
      if (admitida(k)) {
        std::string_view cForma = k;
        if (TieneMinusculasOBordes(k)) {
          aPropias.push_back(Upper(Trim(k)));
          cForma = aPropias.back();
        }
        aForma[j] = cForma;
        aEstado[j] = buscar(cForma, false) ? 1 : 2;
      }
      ++j;
    }
    // Keys of one source never override each other.
    for (j = nInicio; j < nFin; ++j) {
      if (aEstado[j] != 0) buscar(aForma[j], true);
    }
    nFin = nInicio;
  }
  return aEstado;
}

}  // namespace

// ---- text forms and exact lookups

std::string TContextoEjecucion::ValorAString(const Value& x) { return ValueTextWhole(x); }

bool TContextoEjecucion::StartsWith(std::string_view cA, std::string_view cB) {
  return cA.substr(0, cB.size()) == cB;
}

bool TContextoEjecucion::HashHasKey(const Value& hHash, std::string_view cKey) {
  const Hash* h = hHash.HashIf();
  return h && h->Has(cKey);
}

Value TContextoEjecucion::HashGet(const Value& hHash, std::string_view cKey,
                                  const Value& xDefault) {
  const Hash* h = hHash.HashIf();
  if (!h) return xDefault;
  const Value* v = h->Find(cKey);
  return v ? *v : xDefault;
}

Hash TContextoEjecucion::HashMerge(const Value& hA, const Value& hB) {
  Hash r;
  if (const Hash* a = hA.HashIf()) {
    r.Reserve(a->Len());
    for (const auto& [k, v] : *a) r.Set(k, v);
  }
  if (const Hash* b = hB.HashIf()) {
    for (const auto& [k, v] : *b) r.Set(k, v);
  }
  return r;
}

Hash TContextoEjecucion::HashMergeVariables(const Value& hA, const Value& hB) {
  const Hash hVacio;
  const Hash* a = hA.HashIf();
  const Hash* b = hB.HashIf();
  const std::vector<const Hash*> aFuentes = {a ? a : &hVacio, b ? b : &hVacio};
  const auto aEstado = ClavesQueQuedan(aFuentes, [](std::string_view) { return true; });
  Hash r;
  r.Reserve(aEstado.size());
  std::size_t j = 0;
  for (const Hash* h : aFuentes) {
    for (const auto& [k, v] : *h) {
      if (aEstado[j++] == 2) r.Set(k, v);
    }
  }
  return r;
}

bool TContextoEjecucion::EsClaveFormula(std::string_view cClave) {
  const std::string_view t = TrimLeft(cClave);
  if (t.size() < 4 || t[3] != '.') return false;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  const char a = up(t[0]), b = up(t[1]), c = up(t[2]);
  return (a == 'V' && b == 'A' && c == 'R') || (a == 'S' && b == 'U' && c == 'M');
}

// ---- collaborators

Hash TContextoEjecucion::VariablesConector() {
  return oConectorDatos ? oConectorDatos->GetVariables() : Hash();
}

Hash TContextoEjecucion::DataConector() {
  return oConectorDatos ? oConectorDatos->GetData() : Hash();
}

Hash TContextoEjecucion::GetData() { return DataConector(); }

void TContextoEjecucion::InvalidarVariables() {
  hVariablesCache = Value();
  if (oEvaluador) oEvaluador->ClearResolvedVariableCache();
}

// ---- header-variable changes

void TContextoEjecucion::ResetDataVarRuntimeCache() {
  hDataVarRuntimeCache = Hash();
  nDataVarChangeCursor = 0;
  nDataVarActiveIndex = -1;
  nDataVarChangesCount = -1;
  lDataVarChangesOrdered = Value();
}

Hash TContextoEjecucion::VariablesDataVarRuntime() {
  const Value* vCambios = hOpciones.Find("aDataVarChangesRuntime");
  const long nBase = std::max(0L, OpcionEntera("nRegistroBase", 0));
  const long nObjetivo = nIndiceRegistro >= 0           ? nIndiceRegistro
                         : nUltimoRegistroConsumido >= 0 ? nUltimoRegistroConsumido
                                                         : nBase;
  if (vCambios && !vCambios->IsArray()) return Hash();
  // An absent option is an empty list of changes.
  const ArrayVec* aCambios = vCambios ? &vCambios->AsArray().Items() : nullptr;
  const long n = aCambios ? static_cast<long>(aCambios->size()) : 0;
  auto indice = [](const Value& e) {
    const Value* v = e.AsHash().Find("nIndiceDetalle");
    return v ? EnteroDe(*v) : 0L;
  };
  auto aplicar = [this](const Value& e) {
    const Value* h = e.AsHash().Find("hVariables");
    if (h && h->IsHash()) {
      for (const auto& [k, v] : h->AsHash()) hDataVarRuntimeCache.Set(k, v);
    }
  };

  if (nDataVarChangesCount != n) {
    ResetDataVarRuntimeCache();
    nDataVarChangesCount = n;
  }
  if (lDataVarChangesOrdered.IsNil()) {
    bool lAscendente = true;
    long nAnterior = -1;
    for (long i = 0; i < n && lAscendente; ++i) {
      const Value& e = (*aCambios)[i];
      if (!e.IsHash()) continue;
      const long k = indice(e);
      if (k < nAnterior) lAscendente = false;
      nAnterior = k;
    }
    lDataVarChangesOrdered = Value(lAscendente);
  }

  if (lDataVarChangesOrdered.AsLogical()) {
    // Entries before the cursor are applied already; moving back starts over.
    if (nObjetivo < nDataVarActiveIndex) {
      hDataVarRuntimeCache = Hash();
      nDataVarChangeCursor = 0;
    }
    for (long i = nDataVarChangeCursor; i < n; ++i) {
      ++nDataVarPasos;
      const Value& e = (*aCambios)[i];
      if (e.IsHash()) {
        if (indice(e) > nObjetivo) break;
        aplicar(e);
      }
      nDataVarChangeCursor = i + 1;
    }
  } else {
    hDataVarRuntimeCache = Hash();
    for (long i = 0; i < n; ++i) {
      ++nDataVarPasos;
      const Value& e = (*aCambios)[i];
      if (e.IsHash() && indice(e) <= nObjetivo) aplicar(e);
    }
  }
  nDataVarActiveIndex = nObjetivo;
  return hDataVarRuntimeCache;
}

// ---- the variable map

const Value& TContextoEjecucion::FormulaDe(const Value& hDef, Value& xAuxiliar) {
  const Value* f = hDef.IsHash() ? hDef.AsHash().Find("formula") : nullptr;
  if (f && f->IsText()) return *f;
  xAuxiliar = Value(f ? ValorAString(*f) : std::string());
  return xAuxiliar;
}

Value TContextoEjecucion::ValorEntradaMapa(const EntradaMapa& e) {
  if (e.nFuente >= 0) return *e.xValor;
  Value xAuxiliar;
  if (e.nFuente == -1) return FormulaDe(*e.xValor, xAuxiliar);
  return e.xValor ? *e.xValor : Value(0);
}

bool TContextoEjecucion::DisposicionVigente(const DisposicionMapa& d) const {
  // The source of an entry fixes its prefix, so names and sources suffice.
  if (aEntradasMapa.size() != d.aNombres.size()) return false;
  for (std::size_t i = 0; i < aEntradasMapa.size(); ++i) {
    const EntradaMapa& e = aEntradasMapa[i];
    if (e.nFuente != d.aFuentes[i] || e.cNombre != d.aNombres[i]) return false;
  }
  return true;
}

void TContextoEjecucion::RehacerDisposicion(DisposicionMapa& d,
                                            const std::vector<const Hash*>& aFuentes,
                                            std::size_t nUsuario) {
  // Host data never brings "VAR."/"SUM." keys: the evaluator would run their
  // values as formulas.
  const auto aEstado =
      ClavesQueQuedan(aFuentes, [](std::string_view k) { return !EsClaveFormula(k); });
  const std::size_t n = aEntradasMapa.size();
  d.aClaves.assign(n, std::string());
  d.aNombres.assign(n, std::string());
  d.aFuentes.assign(n, 0);
  d.aQueda.assign(n, 0);
  d.hPlantilla = Hash();
  std::size_t j = 0, nQuedan = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const EntradaMapa& e = aEntradasMapa[i];
    d.aClaves[i].reserve(e.cPrefijo.size() + e.cNombre.size());
    d.aClaves[i].append(e.cPrefijo).append(e.cNombre);
    d.aNombres[i] = e.cNombre;
    d.aFuentes[i] = e.nFuente;
    // Merged sources list their keys in aFuentes order (aEstado's order);
    // "VAR."/"SUM." entries always stay.
    d.aQueda[i] = e.nFuente < 0 || aEstado[j++] == 2;
    nQuedan += d.aQueda[i];
  }
  // Buckets for the evaluated user variables too: copies then never rehash.
  d.hPlantilla.Reserve(nQuedan + nUsuario);
  for (std::size_t i = 0; i < n; ++i) {
    if (d.aQueda[i]) d.hPlantilla.Set(d.aClaves[i], Value());
  }
  // A "SUM." value key that equals a surviving data key exactly takes its
  // place: positions no longer line up, so such maps are built key by key.
  d.lPlantillaUsable = d.hPlantilla.Len() == nQuedan;
}

Hash TContextoEjecucion::VariablesBase(bool lAcumuladoresComoValores) {
  ++nConstruccionesMapa;
  const Hash hConector = VariablesConector();
  const Hash hCambios = VariablesDataVarRuntime();
  const Value* hUser = hOpciones.Find("hUserVars");
  const Hash* hUsuario = hUser ? hUser->HashIf() : nullptr;
  const Value* hAcum = hOpciones.Find("hAcumVars");
  const Hash* hAcumulados = hAcum ? hAcum->HashIf() : nullptr;

  // The override-merged sources: connector, header changes, then the frames
  // from the bottom of the stack up. The map is what merging them one by one
  // would give, with the "VAR."/"SUM." entries between the changes and the
  // frames and each surviving key set once.
  std::vector<const Hash*>& aFuentes = aFuentesMapa;
  aFuentes.clear();
  aFuentes.push_back(&hConector);
  aFuentes.push_back(&hCambios);
  for (const Value& hMarco : aVariablesLocales) {
    if (const Hash* h = hMarco.HashIf()) aFuentes.push_back(h);
  }
  aEntradasMapa.clear();
  auto mezclar = [this](const Hash& h, int nFuente) {
    for (const auto& [k, v] : h) aEntradasMapa.push_back({"", k, &v, nFuente});
  };
  mezclar(hConector, 0);
  mezclar(hCambios, 1);
  if (hUsuario) {
    for (const auto& [cNombre, hDef] : *hUsuario) {
      if (hDef.IsHash()) aEntradasMapa.push_back({"VAR.", cNombre, &hDef, -1});
    }
  }
  if (lAcumuladoresComoValores) {
    for (const auto& [k, v] : hAcumuladores) aEntradasMapa.push_back({"", k, &v, -2});
  } else if (hAcumulados) {
    for (const auto& [cNombre, hDef] : *hAcumulados) {
      if (!hDef.IsHash()) continue;
      cClaveTemporal.assign("SUM.").append(cNombre);
      aEntradasMapa.push_back({"SUM.", cNombre, hAcumuladores.Find(cClaveTemporal), -2});
    }
  }
  for (std::size_t s = 2; s < aFuentes.size(); ++s) mezclar(*aFuentes[s], static_cast<int>(s));

  // Room for the evaluated user variables too, so the map grows once.
  const std::size_t nUsuario = hUsuario ? hUsuario->Len() : 0;
  DisposicionMapa& d = aDisposiciones[lAcumuladoresComoValores ? 1 : 0];
  if (!DisposicionVigente(d)) RehacerDisposicion(d, aFuentes, nUsuario);
  Hash hMapa;
  if (d.lPlantillaUsable) {
    hMapa = d.hPlantilla.Clone();  // nil values only: a flat copy
    hMapa.Reserve(hMapa.Len() + nUsuario);
    std::size_t p = 0;
    for (std::size_t i = 0; i < aEntradasMapa.size(); ++i) {
      if (!d.aQueda[i]) continue;
      const EntradaMapa& e = aEntradasMapa[i];
      if (e.nFuente >= 0) {
        hMapa.ValueAt(p++) = *e.xValor;
      } else {
        hMapa.ValueAt(p++) = ValorEntradaMapa(e);
      }
    }
  } else {
    hMapa.Reserve(aEntradasMapa.size() + nUsuario);
    for (std::size_t i = 0; i < aEntradasMapa.size(); ++i) {
      if (d.aQueda[i]) hMapa.Set(d.aClaves[i], ValorEntradaMapa(aEntradasMapa[i]));
    }
  }
  return hMapa;
}

void TContextoEjecucion::AgregarVariablesUsuario(Hash& hMapa) {
  const Value* hUser = hOpciones.Find("hUserVars");
  if (!oEvaluador || !hUser || !hUser->IsHash()) return;
  // The evaluator sees the map as built so far: a user variable sees by its
  // bare name only those added before it.
  const Value vMapa(hMapa);
  for (const auto& [cNombre, hDef] : hUser->AsHash()) {
    if (!hDef.IsHash() || hMapa.Has(cNombre)) continue;
    Value xAuxiliar;
    const Value& cFormula = FormulaDe(hDef, xAuxiliar);
    if (IsBlankText(cFormula.AsText())) {
      hMapa.Set(cNombre, Value(""));
    } else {
      hMapa.Set(cNombre, oEvaluador->EvaluarFormula(cFormula, vMapa));
    }
  }
}

Hash TContextoEjecucion::GetVariables() {
  if (const Hash* h = hVariablesCache.HashIf()) return *h;
  Hash hMapa = VariablesBase(false);
  AgregarVariablesUsuario(hMapa);
  hVariablesCache = Value(hMapa);
  return hMapa;
}

// ---- evaluating again after the composition

bool TContextoEjecucion::LlamaFuncionTotalPaginas(std::string_view cFormula) {
  static constexpr std::string_view kFunciones[] = {"pages(",  "totalpages(",   "lastpage(",
                                                    "pageby(", "totalpagesby(", "lastpageby("};
  const std::string cNormal = LowerWithoutBlanks(cFormula);
  for (const std::string_view f : kFunciones) {
    if (cNormal.find(f) != std::string::npos) return true;
  }
  return false;
}

bool TContextoEjecucion::PideEstadoComposicion() const {
  const Value* lPedido = hOpciones.Find(kOpcionEstadoComposicion);
  return lPedido && lPedido->IsLogical() && lPedido->AsLogical();
}

Value TContextoEjecucion::EstadoComposicion() {
  if (!PideEstadoComposicion()) return Value();
  // The map's values are never changed in place (a new value replaces an
  // old one), so sharing them keeps them as they are now. Without user
  // variables the cached map is that map already (and is never changed
  // either: a state change drops it).
  const Value* hUser = hOpciones.Find("hUserVars");
  const bool lSinUsuario = !hUser || !hUser->IsHash() || hUser->AsHash().Empty();
  Hash h = GetCursorRegistro();
  h.Set("hVariables", lSinUsuario && hVariablesCache.IsHash() ? hVariablesCache : Value(VariablesBase(false)));
  h.Set("lVariablesUsuario", Value(true));
  return Value(std::move(h));
}

Value TContextoEjecucion::EstadoComposicion(const LecturasFormula& oLecturas) {
  if (!PideEstadoComposicion()) return Value();
  // A user variable the formula reaches is evaluated again over the kept
  // map, and its formula can read anything.
  const Value* hUser = hOpciones.Find("hUserVars");
  if (const Hash* hUsuario = hUser ? hUser->HashIf() : nullptr) {
    for (const auto& [cNombre, hDef] : *hUsuario) {
      if (hDef.IsHash() && oLecturas.LeeClave(cNombre)) return EstadoComposicion();
    }
  }
  // The map the composition's evaluation used; its evaluated user variables
  // are under names the formula cannot read, so they drop out below.
  const Hash hMapa = hVariablesCache.IsHash() ? hVariablesCache.AsHash() : VariablesBase(false);
  // Made only when something is kept: most page texts keep nothing.
  std::optional<Hash> hLeidas;
  for (const auto& [k, v] : hMapa) {
    if (!oLecturas.LeeClave(k)) continue;
    // A formula text there is evaluated over the map: it can read anything.
    if (v.IsText() && EsClaveFormula(k)) return EstadoComposicion();
    if (!hLeidas) hLeidas.emplace();
    hLeidas->Set(k, v);
  }
  const bool lCursor = oLecturas.LeeCursor();
  if (!hLeidas && !lCursor) return Value();
  Hash h = lCursor ? GetCursorRegistro() : Hash();
  h.Set("hVariables", Value(hLeidas ? std::move(*hLeidas) : Hash()));
  return Value(std::move(h));
}

Value TContextoEjecucion::EvaluarFormulaEnEstado(const Value& cFormula, const Value& hEstado) {
  const Hash* h = hEstado.HashIf();
  const Value* xBase = h ? h->Find("hVariables") : nullptr;
  if (!oEvaluador || !xBase || !xBase->IsHash()) return EvaluarFormula(cFormula);
  const auto entero = [h](std::string_view k, long nDefecto) {
    const Value* v = h->Find(k);
    return v && v->IsNumber() ? EnteroDe(*v) : nDefecto;
  };
  // The record cursor of the composition, when the state keeps one, stands
  // in for the context's own while the page state stays as it is.
  const bool lCursor = h->Has("nIndiceRegistro");
  const long nIndice = nIndiceRegistro;
  const long nTotal = nTotalRegistros;
  Hash hAnterior = hRegistroAnterior;
  Hash hSiguiente = hRegistroSiguiente;
  if (lCursor) {
    nIndiceRegistro = entero("nIndiceRegistro", -1);
    nTotalRegistros = entero("nTotalRegistros", 0);
    hRegistroAnterior = HashOVacio(h->Get("hRegistroAnterior"));
    hRegistroSiguiente = HashOVacio(h->Get("hRegistroSiguiente"));
  }
  // Pushed even with the context's own cursor: the push also drops what the
  // evaluator resolved over another map.
  lEvaluatorStateSynchronized = false;
  SincronizarEstadoEvaluador();

  // With user variables to work out, a map of its own: the state's map is
  // shared and stays as it was. Otherwise the state's map is the map.
  const Hash& hBase = xBase->AsHash();
  const Value* hUser = hOpciones.Find("hUserVars");
  const Value* lUsuario = h->Find("lVariablesUsuario");
  Value xMapa = *xBase;
  if (lUsuario && lUsuario->IsLogical() && lUsuario->AsLogical() && hUser && hUser->IsHash() &&
      !hUser->AsHash().Empty()) {
    Hash hMapa;
    hMapa.Reserve(hBase.Len() + hUser->AsHash().Len());
    for (const auto& [k, v] : hBase) hMapa.Set(k, v);
    AgregarVariablesUsuario(hMapa);
    xMapa = Value(std::move(hMapa));
  }
  Value xValor = oEvaluador->Evaluar(cFormula, xMapa);

  nIndiceRegistro = nIndice;
  nTotalRegistros = nTotal;
  hRegistroAnterior = std::move(hAnterior);
  hRegistroSiguiente = std::move(hSiguiente);
  // The next evaluation pushes the context's own state again, which also
  // drops what the evaluator resolved over the state's map.
  lEvaluatorStateSynchronized = false;
  oEvaluador->ClearResolvedVariableCache();
  return xValor;
}

// ---- execution state

Hash TContextoEjecucion::EstadoBase() const {
  Hash h;
  h.Reserve(8);
  h.Set("nPaginaActual", Value(static_cast<std::int64_t>(nPaginaActual)));
  h.Set("nTotalPaginas", Value(static_cast<std::int64_t>(nTotalPaginas)));
  const Value* lConocido = hOpciones.Find("lTotalPaginasConocido");
  h.Set("lTotalPaginasConocido",
        Value(!lConocido || (lConocido->IsLogical() && lConocido->AsLogical())));
  h.Set("nIndiceRegistro", Value(static_cast<std::int64_t>(nIndiceRegistro)));
  h.Set("nTotalRegistros", Value(static_cast<std::int64_t>(nTotalRegistros)));
  h.Set("hRegistroAnterior", Value(hRegistroAnterior));
  h.Set("hRegistroSiguiente", Value(hRegistroSiguiente));
  const Value* hPag = hOpciones.Find("hPaginacionPorClaveRuntime");
  h.Set("hPaginacionPorClave", (hPag && hPag->IsHash()) ? *hPag : Value(Hash()));
  return h;
}

void TContextoEjecucion::SincronizarEstadoEvaluador(const Value& hEstadoExtra) {
  if (!oEvaluador) return;
  const Hash* hExtra = hEstadoExtra.HashIf();
  if (!hExtra && lEvaluatorStateSynchronized) return;
  Hash hEstado = EstadoBase();
  if (hExtra) {
    for (const auto& [k, v] : *hExtra) hEstado.Set(k, v);
  }
  oEvaluador->SetEstadoEjecucion(Value(hEstado));
  // After an extra state the next plain push must restore the base.
  lEvaluatorStateSynchronized = (hExtra == nullptr);
}

// ---- evaluation

Value TContextoEjecucion::MapaParaEvaluar() {
  SincronizarEstadoEvaluador();
  return Value(GetVariables());
}

std::string TContextoEjecucion::EvaluarTexto(const Value& cFormula) {
  if (!oEvaluador) return ValorAString(cFormula);
  return oEvaluador->EvaluarTexto(cFormula, MapaParaEvaluar());
}

Value TContextoEjecucion::EvaluarFormula(const Value& cFormula) {
  if (!oEvaluador) return cFormula;
  return oEvaluador->Evaluar(cFormula, MapaParaEvaluar());
}

Hash TContextoEjecucion::EvaluarFormulaConEstado(const Value& cFormula) {
  return EvaluarPlanFormulaConEstado(Value(), cFormula);
}

Value TContextoEjecucion::CompilarPlanFormula(const Value& cFormula) {
  if (!oEvaluador) return Value();
  return oEvaluador->CompileFormulaPlan(cFormula);
}

Value TContextoEjecucion::EvaluarPlanFormula(const Value& xPlan, const Value& cFormula) {
  if (!oEvaluador) return cFormula;
  const Value vMapa = MapaParaEvaluar();
  // Reset after the map is built: errors of user variables are not the formula's.
  oEvaluador->ResetLastError();
  if (xPlan.IsHash()) return oEvaluador->EvaluateFormulaPlan(xPlan, vMapa);
  return oEvaluador->Evaluar(cFormula, vMapa);
}

Hash TContextoEjecucion::EvaluarPlanFormulaConEstado(const Value& xPlan, const Value& cFormula) {
  Hash r;
  if (!oEvaluador) {
    r.Set("valor", cFormula);
    r.Set("lError", Value(false));
    r.Set("cError", Value(""));
    return r;
  }
  oEvaluador->ResetLastError();
  Value v = EvaluarPlanFormula(xPlan, cFormula);
  const bool lError = oEvaluador->EsResultadoError(cFormula, v);
  std::string cError;
  if (lError) {
    cError = ValorAString(Value(oEvaluador->GetLastError()));
    AddAviso(Value("Error de formula: " + ValorAString(cFormula) + " -> " + cError));
  }
  r.Set("valor", std::move(v));
  r.Set("lError", Value(lError));
  r.Set("cError", Value(std::move(cError)));
  return r;
}

bool TContextoEjecucion::CumpleCondicion(const Value& cCondicion) {
  if (!oEvaluador) return true;
  return oEvaluador->CumpleCondicion(cCondicion, MapaParaEvaluar());
}

bool TContextoEjecucion::CumpleCondicionConEstado(const Value& cCondicion,
                                                  const Value& hEstadoExtra) {
  const Hash r = EvaluarCondicionConEstado(cCondicion, hEstadoExtra);
  const Value* l = r.Find("lVisible");
  return l && l->IsLogical() && l->AsLogical();
}

Hash TContextoEjecucion::EvaluarCondicion(const Value& cCondicion) {
  return EvaluarCondicionConEstado(cCondicion, Value());
}

Hash TContextoEjecucion::EvaluarCondicionConEstado(const Value& cCondicion,
                                                   const Value& hEstadoExtra) {
  if (!oEvaluador) {
    Hash r;
    r.Set("lVisible", Value(true));
    r.Set("cMotivo", Value(""));
    r.Set("lError", Value(false));
    r.Set("cError", Value(""));
    return r;
  }
  const bool lExtra = hEstadoExtra.IsHash();
  SincronizarEstadoEvaluador(hEstadoExtra);
  // A map built under the extra state holds user variables evaluated under
  // it (LASTPAGE() reads false during a page-break condition); it must not
  // outlive this evaluation. A map cached before was built under the base.
  const Value* hUser = hOpciones.Find("hUserVars");
  const bool lMapaDependeDelEstado =
      lExtra && !hVariablesCache.IsHash() && hUser && hUser->IsHash() && !hUser->AsHash().Empty();
  struct Restaurar {
    TContextoEjecucion* c;
    bool lSoltarMapa;
    ~Restaurar() {
      c->SincronizarEstadoEvaluador();
      if (lSoltarMapa) c->InvalidarVariables();
    }
  } restaurar{this, lMapaDependeDelEstado};

  const Value vMapa(GetVariables());
  oEvaluador->ResetLastError();
  Hash r = oEvaluador->EvaluarCondicion(cCondicion, vMapa);
  const bool lError = oEvaluador->EsResultadoError(cCondicion, r.Get("lVisible", Value(false)));
  std::string cError;
  if (lError) {
    cError = ValorAString(Value(oEvaluador->GetLastError()));
    r.Set("lVisible", Value(false));
    r.Set("cMotivo", Value("condicion no valida"));
  }
  r.Set("lError", Value(lError));
  r.Set("cError", Value(std::move(cError)));
  return r;
}

}  // namespace zr
