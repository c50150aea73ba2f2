// Life cycle, page and record state, frames, warnings, discards, mode and
// progress of the execution context.
#include "engine/formulas/TContextoEjecucion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formulas/LecturasFormula.h"
#include "tests/support/ContextoPrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::Entorno;
using prueba::H;

// Create returns nullptr when either collaborator is missing, and a failed Create keeps the
// warnings and the accumulator hash it found. With both collaborators supplied by Entorno, it
// returns the context itself.
TEST(TContextoEjecucionVida, CreateNeedsBothCollaboratorsAndLeavesStateWhenItFails) {
  Entorno e;
  auto sinConector = TContextoEjecucion::New(nullptr, e.oEvaluador, Value(Hash()));
  sinConector->AddAviso(Value("antes"));
  // A handle on the current accumulator hash, so SameAs can show that the failed Create did not
  // swap it for a new one.
  Hash hAcum = sinConector->hAcumuladores;
  EXPECT_EQ(sinConector->Create(), nullptr);
  EXPECT_EQ(sinConector->GetAvisos().Len(), 1u);
  EXPECT_TRUE(sinConector->hAcumuladores.SameAs(hAcum));
  EXPECT_FALSE(sinConector->lCreated);

  auto sinEvaluador = TContextoEjecucion::New(e.oConector, nullptr);
  EXPECT_EQ(sinEvaluador->Create(), nullptr);
  EXPECT_EQ(e.Ctx().Create(), &e.Ctx());
  EXPECT_TRUE(e.Ctx().lCreated);
}

// The options hash is kept by identity, so changes the caller makes later are seen by the context.
// A non-hash value passed as options yields an empty options hash.
TEST(TContextoEjecucionVida, OptionsAreHeldNotCopiedAndNonHashesBecomeEmpty) {
  Entorno e(H({{"modoEjecucion", Value("real")}}));
  EXPECT_TRUE(e.Ctx().GetOpciones().SameAs(e.hOpciones));
  // "texto" is not a hash, so GetOpciones comes back empty rather than failing.
  auto c = TContextoEjecucion::New(e.oConector, e.oEvaluador, Value("texto"));
  EXPECT_TRUE(c->GetOpciones().Empty());
  c->SetOpciones(Value(e.hOpciones));
  EXPECT_TRUE(c->GetOpciones().SameAs(e.hOpciones));
  // Create hands the same options to the evaluator.
  c->Create();
  EXPECT_TRUE(e.oEvaluador->hOpciones.SameAs(e.hOpciones));
  c->End();
}

// Create resets the run: it clears warnings, local frames and the critical error, sets the
// consumed-record marker to -1, and takes the page state and the initial accumulators from the
// options.
TEST(TContextoEjecucionVida, CreateStartsTheRunFromTheOptions) {
  Hash hIniciales = H({{"SUM.X", Value(5)}});
  Hash hPuntos = H({{"T1", Value(H({{"nRegistro", Value(4)}, {"nLinea", Value(1)}}))}});
  Entorno e(H({{"hAcumuladoresIniciales", Value(hIniciales)},
               {"hContinuacionesTabla", Value(hPuntos)},
               {"nPaginaActualRuntime", Value(3)},
               {"nTotalPaginasRuntime", Value(7)}}));
  TContextoEjecucion& c = e.Ctx();
  // State is left behind before Create so the assertions below can show that Create clears each
  // piece.
  c.AddAviso(Value("viejo"));
  c.PushVariablesLocales(Value(H({{"A", Value(1)}})));
  c.MarcarRegistroDetalleConsumido(Value(9));
  c.SetErrorCriticoComposicion(Value("fallo"));
  ASSERT_NE(c.Create(), nullptr);

  EXPECT_TRUE(c.GetAvisos().Empty());
  EXPECT_TRUE(c.aVariablesLocales.Empty());
  EXPECT_FALSE(c.HasErrorCriticoComposicion());
  EXPECT_EQ(c.nUltimoRegistroConsumido, -1);
  EXPECT_EQ(c.nPaginaActual, 3);
  EXPECT_EQ(c.nTotalPaginas, 7);
  // The page number is also mirrored into the evaluator's execution state, so formulas see page 3.
  EXPECT_EQ(e.oEvaluador->hEstadoEjecucion.Get("nPaginaActual").Num(), 3);
  // Accumulators continue in the caller's hash; continuation points are copies.
  EXPECT_TRUE(c.GetAcumuladores().SameAs(hIniciales));
  EXPECT_FALSE(c.hContinuacionesTabla.SameAs(hPuntos));
  // Writing T1 changes only the context's copy; the caller's hPuntos still reports nRegistro 4.
  c.SetContinuacionTabla("T1", Value(8), Value(0));
  EXPECT_EQ(hPuntos.Get("T1").AsHash().Get("nRegistro").Num(), 4);
}

// End nulls both collaborator pointers, clears the warnings and lCreated, and leaves the evaluator
// created with its library still attached.
TEST(TContextoEjecucionVida, EndDropsCollaboratorsWithoutEndingThem) {
  Entorno e;
  TContextoEjecucion& c = e.Creado();
  c.AddAviso(Value("x"));
  c.End();
  EXPECT_EQ(c.oConectorDatos, nullptr);
  EXPECT_EQ(c.oEvaluador, nullptr);
  EXPECT_TRUE(c.GetAvisos().Empty());
  EXPECT_FALSE(c.lCreated);
  EXPECT_TRUE(e.oEvaluador->lCreated);
  EXPECT_NE(e.oEvaluador->oFuncFormulas, nullptr);
}

// Each value is truncated to a whole number and raised to at least 1. A nil or non-numeric value
// also gives 1: 3.9 gives 3, 2.2 gives 2, -4 gives 1 and "x" gives 1.
TEST(TContextoEjecucionEstado, PageStateIsWholeAndAtLeastOne) {
  struct Caso {
    Value nPagina, nTotal;
    long nEsperadaPagina, nEsperadoTotal;
  } casos[] = {
      {Value(0), Value(), 1, 1},
      {Value::Num(3.9, 1), Value::Num(2.2, 1), 3, 2},  // the page is not capped by the total
      {Value(-4), Value("x"), 1, 1},
      {Value(5), Value(9), 5, 9},
  };
  Entorno e;
  TContextoEjecucion& c = e.Creado();
  for (const Caso& k : casos) {
    c.SetEstadoPagina(k.nPagina, k.nTotal);
    EXPECT_EQ(c.nPaginaActual, k.nEsperadaPagina);
    EXPECT_EQ(c.nTotalPaginas, k.nEsperadoTotal);
    // Every SetEstadoPagina call pushes the adjusted page into the evaluator's state.
    EXPECT_EQ(e.oEvaluador->hEstadoEjecucion.Get("nPaginaActual").Num(), k.nEsperadaPagina);
  }
}

// A negative index (-5) or total (-1) clamps to 0, and a non-hash previous or next record becomes
// empty. The record hash itself, not a copy, becomes the only local frame.
TEST(TContextoEjecucionEstado, RecordCursorClampsAndPushesTheRecordAsTopFrame) {
  Entorno e;
  TContextoEjecucion& c = e.Creado();
  Hash hRegistro = H({{"LINEAS.A", Value(1)}});
  c.PushRegistroDetalle(Value(hRegistro), Value(-5), Value(-1), Value("texto"), Value());
  EXPECT_EQ(c.nIndiceRegistro, 0);
  EXPECT_EQ(c.nTotalRegistros, 0);
  EXPECT_TRUE(c.hRegistroAnterior.Empty());
  EXPECT_TRUE(c.hRegistroSiguiente.Empty());
  ASSERT_EQ(c.aVariablesLocales.Len(), 1u);
  EXPECT_TRUE(c.aVariablesLocales[0].AsHash().SameAs(hRegistro));

  Hash hAnterior = H({{"LINEAS.A", Value(0)}});
  // A total of 10.7 truncates to 10. The index and the previous record reach the evaluator's state
  // unchanged.
  c.PushRegistroDetalle(Value(Hash()), Value(4), Value::Num(10.7, 1), Value(hAnterior), Value());
  const Hash& hEstado = e.oEvaluador->hEstadoEjecucion;
  EXPECT_EQ(hEstado.Get("nIndiceRegistro").Num(), 4);
  EXPECT_EQ(hEstado.Get("nTotalRegistros").Num(), 10);
  EXPECT_TRUE(hEstado.Get("hRegistroAnterior").AsHash().SameAs(hAnterior));

  // Leaving a record marks the state stale; the next evaluation pushes it.
  c.PopRegistroDetalle();
  // Popping does not refresh the evaluator at once, so it still reports 4. The next EvaluarFormula
  // pushes the cleared cursor, -1.
  EXPECT_EQ(hEstado.Get("nIndiceRegistro").Num(), 4);
  c.EvaluarFormula(Value("1"));
  EXPECT_EQ(e.oEvaluador->hEstadoEjecucion.Get("nIndiceRegistro").Num(), -1);
  // Only the second record's frame was removed; the first record's frame remains.
  EXPECT_EQ(c.aVariablesLocales.Len(), 1u);

  c.PopRegistroDetalle();
  // A frame given as something other than a hash is pushed as an empty hash, so the frame count
  // still rises by one.
  c.PushVariablesLocales(Value(5));  // no hash: an empty frame
  EXPECT_TRUE(c.aVariablesLocales[0].AsHash().Empty());
  c.PopVariablesLocales();
  c.PopVariablesLocales();  // empty stack: nothing happens
  // The cursor is forced to 3 to show that PopRegistroDetalle resets it to -1 even when no frame
  // is left to pop.
  c.nIndiceRegistro = 3;
  c.PopRegistroDetalle();   // still clears the cursor
  EXPECT_EQ(c.nIndiceRegistro, -1);
  EXPECT_TRUE(c.aVariablesLocales.Empty());
}

// Two option keys reach the evaluator's state under other names: lTotalPaginasConocido keeps its
// name, and hPaginacionPorClaveRuntime is passed by identity as hPaginacionPorClave.
TEST(TContextoEjecucionEstado, ExecutionStateCarriesTheOptionsKeys) {
  Hash hPaginacion = H({{"A", Value(A({Value(1), Value(2)}))}});
  Entorno e(H({{"lTotalPaginasConocido", Value(false)},
               {"hPaginacionPorClaveRuntime", Value(hPaginacion)}}));
  e.Creado();
  const Hash& hEstado = e.oEvaluador->hEstadoEjecucion;
  EXPECT_FALSE(hEstado.Get("lTotalPaginasConocido").AsLogical());
  EXPECT_TRUE(hEstado.Get("hPaginacionPorClave").AsHash().SameAs(hPaginacion));

  // With no options, the total is taken as known and the per-key pagination hash is empty.
  Entorno sinOpciones;
  sinOpciones.Creado();
  const Hash& hDefecto = sinOpciones.oEvaluador->hEstadoEjecucion;
  EXPECT_TRUE(hDefecto.Get("lTotalPaginasConocido").AsLogical());
  EXPECT_TRUE(hDefecto.Get("hPaginacionPorClave").AsHash().Empty());
  // Present, the option counts only when it is the logical true.
  sinOpciones.hOpciones.Set("lTotalPaginasConocido", Value(1));
  // SetEstadoPagina reads the options again, and the numeric 1 is not the logical true, so the
  // flag turns false.
  sinOpciones.Ctx().SetEstadoPagina(Value(1), Value(1));
  EXPECT_FALSE(sinOpciones.oEvaluador->hEstadoEjecucion.Get("lTotalPaginasConocido").AsLogical());
}

// A formula evaluated again under a kept state sees the record, the totals
// and the record cursor of then, the page state of now, and user variables
// worked out again; the context's own state is back afterwards. With and
// without user variables (the kept map is then the one the run had cached).
TEST(TContextoEjecucionEstado, FormulaEvaluatedAgainUnderAKeptState) {
  // Runs once with a user variable PG and once without one.
  for (const bool lUsuario : {true, false}) {
    SCOPED_TRACE(lUsuario ? "user variables" : "none");
    // TOT accumulates LINEAS.V. lEstadoTextosPaginacionRuntime makes the run keep composition
    // states; without it EstadoComposicion gives nil, as the end of this test shows.
    Hash hOpc = H({{"hAcumVars", Value(H({{"TOT", prueba::Def("LINEAS.V")}}))},
                   {"lEstadoTextosPaginacionRuntime", Value(true)}});
    if (lUsuario) hOpc.Set("hUserVars", Value(H({{"PG", prueba::Def("PAGE() * 100 + SUM.TOT")}})));
    Entorno e(hOpc);
    TContextoEjecucion& c = e.Creado();
    // First record: cursor 3 of 10 and V = 6, so SUM.TOT is 6 after accumulating.
    c.PushRegistroDetalle(Value(H({{"LINEAS.N", Value(7)}, {"LINEAS.V", Value(6)}})), Value(3), Value(10), Value(),
                          Value());
    c.AcumularDetalle();
    EXPECT_EQ(c.EvaluarFormula(Value("SUM.TOT")).Num(), 6);
    // With no argument, EstadoComposicion keeps the whole current state.
    const Value hEstado = c.EstadoComposicion();
    ASSERT_TRUE(hEstado.IsHash());
    c.PopRegistroDetalle();
    // Second record: V = 10 takes SUM.TOT to 16 and the cursor to 4. The page is then set to 3 of
    // 5.
    c.PushRegistroDetalle(Value(H({{"LINEAS.N", Value(8)}, {"LINEAS.V", Value(10)}})), Value(4), Value(10),
                          Value(), Value());
    c.AcumularDetalle();
    c.SetEstadoPagina(Value(3), Value(5));

    // Under the kept state, the record, the totals and the cursor are the earlier ones (6, 7, 3),
    // while PAGE and TOTALPAGES give the current 3 and 5.
    const std::pair<const char*, double> aCasos[] = {
        {"SUM.TOT", 6}, {"LINEAS.N", 7}, {"ESTADO('nIndiceRegistro')", 3}, {"PAGE()", 3}, {"TOTALPAGES()", 5},
    };
    for (const auto& [cFormula, nEsperado] : aCasos) {
      EXPECT_EQ(c.EvaluarFormulaEnEstado(Value(cFormula), hEstado).Num(), nEsperado) << cFormula;
    }
    if (lUsuario) {
      // PG is worked out again from kept totals and the current page: 3 * 100 + 6 = 306.
      EXPECT_EQ(c.EvaluarFormulaEnEstado(Value("PG"), hEstado).Num(), 306);
    }
    // A nil state evaluates exactly as EvaluarFormula does, against the current values: 6 + 10 =
    // 16, N = 8, cursor 4.
    const std::pair<const char*, double> aAhora[] = {
        {"SUM.TOT", 16}, {"LINEAS.N", 8}, {"ESTADO('nIndiceRegistro')", 4}};
    for (const auto& [cFormula, nEsperado] : aAhora) {
      EXPECT_EQ(c.EvaluarFormula(Value(cFormula)).Num(), nEsperado) << cFormula;
      EXPECT_EQ(c.EvaluarFormulaEnEstado(Value(cFormula), Value()).Num(), nEsperado) << cFormula;
    }
    if (lUsuario) {
      // With the current totals, PG is 3 * 100 + 16 = 316.
      EXPECT_EQ(c.EvaluarFormula(Value("PG")).Num(), 316);
    }
  }

  // A run that does not ask keeps nothing.
  Entorno sinPedir;
  EXPECT_TRUE(sinPedir.Creado().EstadoComposicion().IsNil());
}

// A state keeps only what its formula can read: nothing for page functions
// and constants, the map keys it names, the record cursor only for a cursor
// function, and the whole state for a formula that reaches a user variable.
// Each formula evaluates again as it was composed, with the page of now;
// the user variables are worked out again for a whole state only. By name,
// the context answers the same for the formula's text.
TEST(TContextoEjecucionEstado, AKeptStateHoldsOnlyWhatItsFormulaReads) {
  // PG also calls CUENTA(), so the library's nCuenta counter shows when user variables are worked
  // out again. In the texts below, 307 is 3 * 100 + 6 + 1.
  Entorno e(H({{"hAcumVars", Value(H({{"TOT", prueba::Def("LINEAS.V")}}))},
               {"hUserVars", Value(H({{"PG", prueba::Def("PAGE() * 100 + SUM.TOT + CUENTA()")}}))},
               {"lEstadoTextosPaginacionRuntime", Value(true)}}));
  TContextoEjecucion& c = e.Creado();
  c.PushRegistroDetalle(Value(H({{"LINEAS.N", Value(7)}, {"LINEAS.V", Value(6)}})), Value(3), Value(10), Value(),
                        Value());
  c.AcumularDetalle();
  // lEstado: whether a hash is kept. aClaves: the names under hVariables. lCursor: whether the
  // record cursor is kept. lEntero: whether the state equals the whole one. texto: the expected
  // result when evaluated again.
  struct Caso {
    const char* formula;
    bool lEstado;
    std::vector<std::string> aClaves;  // of a partial state
    bool lCursor;
    bool lEntero;  // the whole state
    const char* texto;
  };
  // The lowercase lineas.n is kept under the key LINEAS.N. RECNO reads cursor 3 as 4. A formula
  // that names PG, with or without @, keeps the whole state.
  const Caso casos[] = {
      {"'Pagina ' + PAGE() + ' de ' + TOTALPAGES()", false, {}, false, false, "Pagina 3 de 5"},
      {"'P' + PAGE() + ' S' + SUM.TOT", true, {"SUM.TOT"}, false, false, "P3 S6"},
      {"'P' + PAGE() + ' N' + lineas.n", true, {"LINEAS.N"}, false, false, "P3 N7"},
      {"'P' + PAGE() + ' R' + RECNO()", true, {}, true, false, "P3 R4"},
      {"'P' + PAGE() + ' ' + PG", true, {}, true, true, "P3 307"},
      {"'P' + PAGE() + ' ' + @PG", true, {}, true, true, "P3 307"},
  };
  std::vector<Value> aEstados;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.formula);
    c.EvaluarFormula(Value(k.formula));  // as the text composes it
    // LecturasFormula lists what the formula reads, and the kept state is cut down to that.
    const Value hEstado = c.EstadoComposicion(LecturasFormula(k.formula));
    const Value aArgs[] = {Value(k.formula)};
    // Sending the formula text by name must give an identical state.
    EXPECT_TRUE(Identical(c.Send("EstadoComposicion", aArgs), hEstado));
    aEstados.push_back(hEstado);
    ASSERT_EQ(hEstado.IsHash(), k.lEstado);
    if (!k.lEstado) continue;
    if (k.lEntero) {
      EXPECT_TRUE(Identical(hEstado, c.EstadoComposicion()));
      continue;
    }
    std::vector<std::string> aClaves;
    // The names under hVariables are collected in iteration order and compared with the expected
    // list.
    for (const auto& [cClave, v] : hEstado.AsHash().Get("hVariables").AsHash()) aClaves.emplace_back(cClave.view());
    EXPECT_EQ(aClaves, k.aClaves);
    EXPECT_EQ(hEstado.AsHash().Has("nIndiceRegistro"), k.lCursor);
    // A state that holds the cursor has 5 entries. Otherwise it holds only hVariables.
    EXPECT_EQ(hEstado.AsHash().Len(), k.lCursor ? 5u : 1u);
  }

  c.PopRegistroDetalle();
  c.PushRegistroDetalle(Value(H({{"LINEAS.N", Value(8)}, {"LINEAS.V", Value(10)}})), Value(4), Value(10), Value(),
                        Value());
  c.AcumularDetalle();
  c.SetEstadoPagina(Value(3), Value(5));
  // Evaluating PG once builds the context's cached user-variable map. After that, CUENTA runs
  // again only when a whole state recomputes the user variables.
  c.EvaluarFormula(Value("PG"));  // the context's own map, built once
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const Caso& k = casos[i];
    const int nCuenta = e.oLibreria->nCuenta;
    EXPECT_EQ(c.EvaluarFormulaEnEstado(Value(k.formula), aEstados[i]).AsText(), k.texto) << k.formula;
    // The counter rises only for the cases with a whole state.
    EXPECT_EQ(e.oLibreria->nCuenta > nCuenta, k.lEntero) << k.formula;
  }
}

// Blank or nil errors are ignored. The first non-blank error is trimmed, kept and added as a
// warning, and later errors do not replace it.
TEST(TContextoEjecucionAvisos, OnlyTheFirstNonBlankCriticalErrorIsKept) {
  Entorno e;
  TContextoEjecucion& c = e.Creado();
  c.SetErrorCriticoComposicion(Value("   "));
  c.SetErrorCriticoComposicion(Value());
  EXPECT_FALSE(c.HasErrorCriticoComposicion());
  EXPECT_TRUE(c.GetAvisos().Empty());
  c.SetErrorCriticoComposicion(Value("  primero  "));
  c.SetErrorCriticoComposicion(Value("segundo"));
  EXPECT_EQ(c.GetErrorCriticoComposicion(), "primero");
  ASSERT_EQ(c.GetAvisos().Len(), 1u);
  EXPECT_EQ(c.GetAvisos()[0].AsText(), "primero");
}

// A discard entry has the keys id, tipo, nombre, motivo and condicion in that order. Here only
// motivo carries a value; id is empty.
TEST(TContextoEjecucionAvisos, DiscardEntryHoldsOnlyTheReason) {
  Entorno e;
  TContextoEjecucion& c = e.Creado();
  c.DescartarObjeto(e.oConector.get(), Value("capa no activa"));
  ASSERT_EQ(c.GetDescartados().Len(), 1u);
  const Hash& h = c.GetDescartados()[0].AsHash();
  ASSERT_EQ(h.Len(), 5u);
  const char* claves[] = {"id", "tipo", "nombre", "motivo", "condicion"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(h.KeyAt(i), claves[i]);
  EXPECT_EQ(h.Get("motivo").AsText(), "capa no activa");
  EXPECT_EQ(h.Get("id").AsText(), "");
  // A null layer counts as active.
  EXPECT_TRUE(c.CapaActiva(nullptr));
  // The lists are the live ones.
  EXPECT_TRUE(c.GetAvisos().SameAs(c.aAvisos));
}

// A nil or non-text mode gives "real", and a text mode is kept as given. Designer mode is on only
// for the exact lowercase "disenador".
TEST(TContextoEjecucionOpciones, ModeAndProgress) {
  struct Caso {
    Value xModo;
    const char* cEsperado;
    bool lDisenador;
  } modos[] = {{Value(), "real", false},
               {Value(3), "real", false},
               {Value("Disenador"), "Disenador", false},
               {Value("disenador"), "disenador", true}};
  for (const Caso& k : modos) {
    Entorno e;
    if (!k.xModo.IsNil()) e.hOpciones.Set("modoEjecucion", k.xModo);
    EXPECT_EQ(e.Ctx().GetModoEjecucion(), k.cEsperado);
    EXPECT_EQ(e.Ctx().EsModoDisenador(), k.lDisenador);
  }

  Entorno e;
  TContextoEjecucion& c = e.Creado();
  // Progress is off without lProgressActive. Reporting a record with no callback set lets the run
  // go on.
  EXPECT_FALSE(c.TieneProgreso());
  EXPECT_TRUE(c.InformarRegistroExaminado(Value(1)));
  e.hOpciones.Set("lProgressActive", Value(1));
  // Only the logical true turns progress on; the number 1 does not.
  EXPECT_FALSE(c.TieneProgreso());
  e.hOpciones.Set("lProgressActive", Value(true));
  EXPECT_TRUE(c.TieneProgreso());

  Value xRespuesta;
  Value xRecibido;
  // The callback records its first argument and returns whatever xRespuesta holds at the time.
  auto fn = Value::Fn([&](std::span<const Value> args) {
    xRecibido = args.empty() ? Value() : args[0];
    return xRespuesta;
  });
  e.hOpciones.Set("bProgressPage", fn);
  e.hOpciones.Set("bProgressRecord", fn);
  // Any answer other than the logical false (nil, 0, "no", true) lets page generation go on.
  for (const Value& r : {Value(), Value(0), Value("no"), Value(true)}) {
    xRespuesta = r;
    EXPECT_TRUE(c.InformarPaginaGenerada(Value(3)));
  }
  EXPECT_EQ(xRecibido.Num(), 3);
  xRespuesta = Value(false);
  // The logical false stops the run, from both the page callback and the record callback. Each
  // callback receives the number it reports.
  EXPECT_FALSE(c.InformarPaginaGenerada(Value(3)));
  EXPECT_FALSE(c.InformarRegistroExaminado(Value(7)));
  EXPECT_EQ(xRecibido.Num(), 7);
}

TEST(TContextoEjecucionOpciones, AnswersItsOperationsByName) {
  Entorno e;
  TContextoEjecucion& c = e.Creado();
  // RespondsTo lists the public operations; VariablesConector is internal and not listed.
  EXPECT_TRUE(c.RespondsTo("EvaluarCondicionConEstado"));
  EXPECT_TRUE(c.RespondsTo("ResetAcumuladoresSeleccionados"));
  EXPECT_FALSE(c.RespondsTo("VariablesConector"));  // internal
  const Value args[] = {Value("T1"), Value(4), Value(2)};
  // The arguments are a table name, a record and a line; the stored line then reads 2.
  EXPECT_TRUE(c.Send("SetContinuacionTabla", args).IsObject());
  EXPECT_EQ(c.GetContinuacionTabla("T1").Get("nLinea").Num(), 2);
  const Value f[] = {Value("1 + 2")};
  EXPECT_EQ(c.Send("EvaluarFormula", f).Num(), 3);
  // Collaborators by name: the object itself; anything else drops it.
  c.SetEvaluador(nullptr);
  const Value oEval[] = {Value(e.oEvaluador)};
  c.Send("SetEvaluador", oEval);
  EXPECT_EQ(c.oEvaluador, e.oEvaluador);
  const Value oOtro[] = {Value("no")};
  // A non-object argument clears the connector instead of keeping the old one.
  c.Send("SetConectorDatos", oOtro);
  EXPECT_EQ(c.oConectorDatos, nullptr);
}

}  // namespace
}  // namespace zr
