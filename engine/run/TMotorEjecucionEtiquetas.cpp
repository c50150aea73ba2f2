// TMotorEjecucionEtiquetas.cpp - label documents: one label per detail
// record, placed slot by slot on sheets of a label grid, one page per sheet.
#include "engine/run/TMotorEjecucion.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/TMotorPaginacion.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The integer part of n, plus 1 when n is above it.
std::int64_t CEILINGLOCAL(double n) {
  // Rounds up by hand. For example, 34/24 ≈ 1.42 truncates to 1, which is below 1.42, so it gives
  // 2. A negative value such as -2.3 gives -2.
  const double e = std::trunc(n);
  return static_cast<std::int64_t>(n > e ? e + 1 : e);
}

// Only a logical false counts. Nil from a collaborator that does not answer does not stop the run.
bool EsFalso(const Value& x) { return x.IsLogical() && !x.AsLogical(); }

}  // namespace

// Fills every layout key, using a default when the key is missing. Defaults are a 70 by 37 label
// on 3 columns by 8 rows. The label size is kept at 1 or more, margins and gaps at 0 or more, and
// rows and columns at 1 or more. The print offsets are not clamped and may be negative.
Hash TMotorEjecucion::NormalizarLabelLayout(const Value& hLayout) {
  const Value h = hLayout.IsHash() ? hLayout : Value(Hash());
  auto numero = [&](std::string_view k, double def) { return ValueNumber(HGet(h, k, Value::Num(def, 1))); };
  auto alMenos = [](Number n, double nMinimo) { return n.value < nMinimo ? Number{nMinimo, 1} : n; };
  auto entero = [&](std::string_view k, std::int64_t def) {
    return std::max<std::int64_t>(1, ValueInt(HGet(h, k, Value(def))));
  };
  Hash out;
  out.Reserve(12);
  out.Set("nLabelWidth", Value(alMenos(numero("nLabelWidth", 70.0), 1.0)));
  out.Set("nLabelHeight", Value(alMenos(numero("nLabelHeight", 37.0), 1.0)));
  out.Set("nColumns", Value(entero("nColumns", 3)));
  out.Set("nRows", Value(entero("nRows", 8)));
  out.Set("nMarginLeft", Value(alMenos(numero("nMarginLeft", 0.0), 0.0)));
  out.Set("nMarginTop", Value(alMenos(numero("nMarginTop", 0.0), 0.0)));
  out.Set("nGapHorizontal", Value(alMenos(numero("nGapHorizontal", 0.0), 0.0)));
  out.Set("nGapVertical", Value(alMenos(numero("nGapVertical", 0.0), 0.0)));
  // Any flow other than exactly "column" becomes "row".
  out.Set("cFlow", Value(ValueString(HGet(h, "cFlow", Value("row"))) == "column" ? "column" : "row"));
  std::string cFormato(Trim(ValueString(HGet(h, "cLabelFormat", Value("manual")))));
  // A blank or whitespace-only format falls back to "manual".
  out.Set("cLabelFormat", Value(cFormato.empty() ? std::string("manual") : std::move(cFormato)));
  out.Set("nPrintOffsetX", Value(numero("nPrintOffsetX", 0.0)));
  out.Set("nPrintOffsetY", Value(numero("nPrintOffsetY", 0.0)));
  return out;
}

// Turns a zero-based slot into its top-left corner. Row flow with 3 columns puts slot 4 at row 1,
// column 1. Column flow with 8 rows puts slot 9 at column 1, row 1. With the defaults (70 by 37,
// no gaps, margins or offsets) slot 4 in row flow lands at x 70, y 37.
Hash TMotorEjecucion::PosicionEtiqueta(const Hash& hLayout, std::int64_t nSlot) {
  const Value h(hLayout);
  const std::int64_t nColumnas = std::max<std::int64_t>(1, ValueInt(HGet(h, "nColumns", Value(3))));
  const std::int64_t nFilas = std::max<std::int64_t>(1, ValueInt(HGet(h, "nRows", Value(8))));
  std::int64_t nFila = 0;
  std::int64_t nColumna = 0;
  if (ValueString(HGet(h, "cFlow", Value("row"))) == "column") {
    nColumna = nSlot / nFilas;
    nFila = nSlot - nColumna * nFilas;
  } else {
    nFila = nSlot / nColumnas;
    nColumna = nSlot - nFila * nColumnas;
  }
  auto n = [&](std::string_view k) { return ValueNumber(HGet(h, k, Value(0))); };
  const Number nPasoX = Number::Add(n("nLabelWidth"), n("nGapHorizontal"));
  const Number nPasoY = Number::Add(n("nLabelHeight"), n("nGapVertical"));
  const Number x = Number::Add(Number::Add(n("nPrintOffsetX"), n("nMarginLeft")),
                               Number::Multiply(Number{static_cast<double>(nColumna), 0}, nPasoX));
  const Number y = Number::Add(Number::Add(n("nPrintOffsetY"), n("nMarginTop")),
                               Number::Multiply(Number{static_cast<double>(nFila), 0}, nPasoY));
  Hash out;
  out.Reserve(2);
  out.Set("x", Value(x));
  out.Set("y", Value(y));
  return out;
}

// Reads the one-based first slot from the context options. Missing options mean 1, and the value
// is clamped to the sheet. For example, 30 on a 24-slot sheet becomes 24, and 0 becomes 1.
std::int64_t TMotorEjecucion::EtiquetaInicial(std::int64_t nSlotsPorHoja) {
  const Value hOpciones = Responde(oContextoEjecucion, "GetOpciones")
                              ? Pedir(oContextoEjecucion, "GetOpciones")
                              : Value(Hash());
  const std::int64_t n = ValueInt(HGet(hOpciones, "nEtiquetaInicial", Value(1)));
  return std::clamp<std::int64_t>(n, 1, std::max<std::int64_t>(1, nSlotsPorHoja));
}

// When there are no detail records, or the answer is not a non-empty array, one empty record is
// used so a single label is still composed.
Array TMotorEjecucion::RegistrosEtiquetas() {
  if (Responde(oConectorDatos, "GetRegistrosDetalle")) {
    Value r = Pedir(oConectorDatos, "GetRegistrosDetalle");
    if (r.IsArray() && !r.AsArray().Empty()) return std::move(r).AsArray();
  }
  Array a;
  a.Add(Value(Hash()));
  return a;
}

// Moves numeric x and y by the slot origin and records the one-based record and slot under
// debugEtiqueta. Values that are not hashes pass through untouched.
Value TMotorEjecucion::DesplazarRenderizableEtiqueta(const Value& hItem, const Value& nOffsetX,
                                                     const Value& nOffsetY, std::int64_t nRegistro,
                                                     std::int64_t nSlot) {
  if (!hItem.IsHash()) return hItem;
  Hash h = hItem.AsHash();
  if (Value* x = h.Find("x"); x != nullptr && x->IsNumber())
    *x = Value(Number::Add(x->AsNumber(), nOffsetX.AsNumber()));
  if (Value* y = h.Find("y"); y != nullptr && y->IsNumber())
    *y = Value(Number::Add(y->AsNumber(), nOffsetY.AsNumber()));
  Hash hDebug;
  hDebug.Reserve(4);
  hDebug.Set("nRegistro", Value(nRegistro));
  hDebug.Set("nSlot", Value(nSlot));
  hDebug.Set("nOffsetX", nOffsetX);
  hDebug.Set("nOffsetY", nOffsetY);
  h.Set("debugEtiqueta", Value(std::move(hDebug)));
  return hItem;
}

Value TMotorEjecucion::EjecutarEtiquetas() {
  const Value hPagina = Responde(oPlantilla, "GetPagina") ? Pedir(oPlantilla, "GetPagina") : Value(Hash());
  // A template that does not answer GetLabelLayout gives nil here, so the whole layout comes from
  // the defaults.
  const Hash hLayout = NormalizarLabelLayout(Pedir(oPlantilla, "GetLabelLayout"));
  const Array aRegistros = RegistrosEtiquetas();
  const std::int64_t n = static_cast<std::int64_t>(aRegistros.Len());

  // Rows and columns are at least 1; their product is kept within range.
  const double nProducto = std::min(static_cast<double>(ValueInt(hLayout.Get("nRows"))) *
                                        static_cast<double>(ValueInt(hLayout.Get("nColumns"))),
                                    1e15);
  // The 1e15 cap keeps the product within int64 range before the cast.
  const std::int64_t nSlots = std::max<std::int64_t>(1, static_cast<std::int64_t>(nProducto));
  const std::int64_t nPrimera = EtiquetaInicial(nSlots);
  // c is the zero-based running slot across all sheets. Starting at nPrimera - 1 leaves the slots
  // before the first label empty.
  std::int64_t c = nPrimera - 1;
  // Counts one slot per record. For example, 30 records starting at slot 5 on 24-slot sheets need
  // (30 + 4) / 24 ≈ 1.42, which rounds up to 2 sheets.
  const std::int64_t nHojas = std::max<std::int64_t>(
      1, CEILINGLOCAL(static_cast<double>(n + nPrimera - 1) / static_cast<double>(nSlots)));

  auto oDoc = TDocumentoRenderizable::New(HGet(hPagina, "ancho", Value(0)), HGet(hPagina, "alto", Value(0)));
  oDoc->Create();
  const Value oContexto = oContextoEjecucion;
  const Value lTiene = Pedir(oContexto, "TieneProgreso");
  const bool lProgreso = lTiene.IsLogical() && lTiene.AsLogical();

  auto* pPaginacion =
      oPaginacion.IsObject() ? dynamic_cast<TMotorPaginacion*>(oPaginacion.AsObject().get()) : nullptr;
  {
    const Value args[] = {Value(true)};
    // Asks pagination to keep every text whole, so a label's items come back as one group when the
    // collaborator is TMotorPaginacion.
    Pedir(oPaginacion, "SetIgnorarSaltosPagina", args);
  }
  const Value xObjetos = Responde(oPlantilla, "GetObjetos") ? Pedir(oPlantilla, "GetObjetos") : Value(Array());
  const Array aObjetos = xObjetos.IsArray() ? xObjetos.AsArray() : Array();

  Array aActual;
  std::int64_t nHojaActual = 1;
  const Hash hVacio;
  // Ends the partly built document and returns nil, which is the stopped-run result.
  auto parar = [&] {
    oDoc->End();
    return Value();
  };
  // Without progress reporting the run always continues. With it, only a logical false from
  // InformarPaginaGenerada stops the run.
  auto informarPagina = [&]() {
    if (!lProgreso) return true;
    const Value args[] = {Value(oDoc->TotalPaginas())};
    return !EsFalso(Pedir(oContexto, "InformarPaginaGenerada", args));
  };

  // The layout does not change during the run: each slot's origin is worked
  // out once (for grids of a sensible size).
  constexpr std::int64_t kSlotsEnCache = 4096;
  // The cache is used only for grids of up to 4096 slots. An entry is filled the first time its
  // slot is asked for, and a nil x marks it as not yet worked out.
  std::vector<std::pair<Value, Value>> aOrigenes;
  if (nSlots <= kSlotsEnCache) aOrigenes.resize(static_cast<std::size_t>(nSlots));
  std::pair<Value, Value> hOrigenSuelto;
  // For larger grids hOrigenSuelto is recomputed on every call. The returned reference is only
  // good until the next call.
  auto origen = [&](std::int64_t nSlot) -> const std::pair<Value, Value>& {
    std::pair<Value, Value>& o = aOrigenes.empty() ? hOrigenSuelto : aOrigenes[static_cast<std::size_t>(nSlot)];
    if (aOrigenes.empty() || o.first.IsNil()) {
      const Hash h = PosicionEtiqueta(hLayout, nSlot);
      o = {h.Get("x"), h.Get("y")};
    }
    return o;
  };

  // Accumulators as they stand before the first label, restored before each later label.
  const Value hAcumuladoresInicio = Pedir(oContexto, "GetAcumuladores").Clone();
  for (std::int64_t i = 1; i <= n; ++i) {
    if (lProgreso) {
      const Value args[] = {Value(i)};
      // Returns before PushRegistroDetalle, so nothing needs popping on this stop.
      if (EsFalso(Pedir(oContexto, "InformarRegistroExaminado", args))) return parar();
    }
    {
      // The sheet shown is the one the next slot falls on, out of the estimated total nHojas.
      const Value args[] = {Value(c / nSlots + 1), Value(nHojas)};
      Pedir(oContexto, "SetEstadoPagina", args);
    }
    const Value& hRegistro = aRegistros[static_cast<std::size_t>(i - 1)];
    const Value& hAnterior = i > 1 ? aRegistros[static_cast<std::size_t>(i - 2)] : Value(hVacio);
    const Value& hSiguiente = i < n ? aRegistros[static_cast<std::size_t>(i)] : Value(hVacio);
    {
      // Passes the record, its zero-based index, the record count, and its neighbours. A missing
      // or non-hash neighbour is sent as an empty hash.
      const Value args[] = {hRegistro, Value(i - 1), Value(n), hAnterior.IsHash() ? hAnterior : Value(Hash()),
                            hSiguiente.IsHash() ? hSiguiente : Value(Hash())};
      Pedir(oContexto, "PushRegistroDetalle", args);
    }

    // Each label is composed as a run of its own: what a table left in the
    // label before (its totals, where it stopped when it could not print all
    // of its first record) is not seen by this label's objects.
    if (i > 1) {
      if (hAcumuladoresInicio.IsHash()) {
        const Value args[] = {hAcumuladoresInicio};
        Pedir(oContexto, "RestablecerAcumuladores", args);
      }
      // Every table continuation left by the previous label is cleared by its id.
      if (const Value hPuntos = Pedir(oContexto, "GetContinuacionesTabla"); const Hash* h = hPuntos.HashIf()) {
        for (const auto& [cId, xPunto] : *h) {
          const Value args[] = {Value(std::string(cId))};
          Pedir(oContexto, "ClearContinuacionTabla", args);
        }
      }
    }
    Array aItems;
    for (const Value& oObjeto : aObjetos) AgregarRenderizableCompuesto(aItems, oObjeto);
    aItems = RecolocarFlujoTexto(aItems);
    Array aGrupos;
    if (pPaginacion != nullptr) {
      aGrupos = pPaginacion->DividirObjetos(Value(aItems));
    } else {
      const Value args[] = {Value(aItems)};
      const Value r = Pedir(oPaginacion, "DividirObjetos", args);
      if (r.IsArray()) aGrupos = r.AsArray();
    }

    for (const Value& xGrupo : aGrupos) {
      // Each group takes one slot. When c crosses a sheet boundary, the finished sheet is added
      // before placing the group on the new one.
      const std::int64_t nSlot = c % nSlots;
      const std::int64_t nHoja = c / nSlots + 1;
      if (nHoja != nHojaActual) {
        oDoc->AddPagina(Value(aActual));
        if (!informarPagina()) {
          // The record pushed for this label is popped before stopping, so the context is left
          // balanced.
          Pedir(oContexto, "PopRegistroDetalle");
          return parar();
        }
        aActual = Array();
        nHojaActual = nHoja;
      }
      const auto& [nX, nY] = origen(nSlot);
      if (const Array* aGrupo = xGrupo.ArrayIf()) {
        for (const Value& hItem : *aGrupo) aActual.Add(DesplazarRenderizableEtiqueta(hItem, nX, nY, i, nSlot + 1));
      }
      ++c;
    }
    Pedir(oContexto, "PopRegistroDetalle");
  }
  // The last sheet is added after the loop even when its slot list is empty.
  oDoc->AddPagina(Value(aActual));
  if (!informarPagina()) return parar();
  return Value(oDoc);
}

}  // namespace zr
