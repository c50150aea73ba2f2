// The variable map of the execution context, the header-variable changes and
// the evaluation bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::Def;
using prueba::Entorno;
using prueba::H;

// Returns keys in the hash's iteration order, so tests can compare key order as well as content.
std::vector<std::string> Claves(const Hash& h) {
  std::vector<std::string> v;
  for (const auto& [k, x] : h) v.push_back(k.str());
  return v;
}

// The map merges, in order, connector data, header-variable changes, user variable definitions as
// "VAR." keys, accumulators as "SUM." keys, local frames and, last, the user variables' evaluated
// values.
TEST(TContextoEjecucionMapa, SixSourcesInOrderOfPrecedence) {
  // NoDef is a plain text rather than a definition and yields neither a VAR. key nor a value;
  // Vacia's blank formula evaluates to empty text.
  Entorno e(H({{"hUserVars", Value(H({{"Total", Def("1 + 1")},
                                     {"TOTAL", Def("99")},
                                     {"Vacia", Def("   ")},
                                     {"NoDef", Value("x")}}))},
               {"hAcumVars", Value(H({{"IMPORTE", Def("LINEAS.IMPORTE")}}))},
               {"aDataVarChangesRuntime",
                Value(A({Value(H({{"nIndiceDetalle", Value(0)},
                                  {"hVariables", Value(H({{"datos.empresa", Value("NUEVA")}}))}}))}))}}));
  // The change's "datos.empresa" replaces DATOS.EMPRESA and the local "lineas.total" replaces
  // LINEAS.TOTAL, since those matches ignore case.
  e.oConector->hVariables = H({{"DATOS.EMPRESA", Value("ACME")},
                               {"LINEAS.TOTAL", Value(1)},
                               {"TOTAL", Value(5)}});
  TContextoEjecucion& c = e.Creado();
  c.PushVariablesLocales(Value(H({{"lineas.total", Value(7)}})));
  const Hash m = c.GetVariables();

  // Overridden keys leave with their position; the overriding form goes last.
  const std::vector<std::string> esperadas = {"TOTAL",     "datos.empresa", "VAR.Total", "VAR.TOTAL",
                                              "VAR.Vacia", "SUM.IMPORTE",   "lineas.total",
                                              "Total",     "Vacia"};
  // TOTAL keeps its first place; DATOS.EMPRESA and LINEAS.TOTAL lose theirs, and their
  // replacements are appended where their own source is merged.
  EXPECT_EQ(Claves(m), esperadas);
  EXPECT_EQ(m.Get("datos.empresa").AsText(), "NUEVA");
  EXPECT_EQ(m.Get("lineas.total").Num(), 7);
  EXPECT_EQ(m.Get("VAR.Total").AsText(), "1 + 1");  // the formula, not its value
  EXPECT_EQ(m.Get("SUM.IMPORTE").Num(), 0);          // declared, no value yet
  // An evaluated user variable is matched exactly by name, so Total sits beside TOTAL, while the
  // user TOTAL yields to the data value 5.
  EXPECT_EQ(m.Get("Total").Num(), 2);                // evaluated beside the connector's TOTAL
  EXPECT_EQ(m.Get("TOTAL").Num(), 5);                // an exact key keeps the data value
  EXPECT_EQ(m.Get("Vacia").AsText(), "");
}

// The map is built in one pass and, from the second record on, from a
// layout worked out once; it must equal merging the sources one by one.
TEST(TContextoEjecucionMapa, EqualsMergingSourceBySource) {
  // "b" replaces the connector's "B" and " c" its "C ", since blanks and case do not count; "F" is
  // new.
  const Hash hCambio = H({{"b", Value(30)}, {" c", Value(40)}, {"F", Value(60)}});
  Entorno e(H({{"hUserVars", Value(H({{"U", Def("B + 1")}}))},
               {"hAcumVars", Value(H({{"T", Def("1")}, {"Z", Def("1")}}))},
               {"hAcumuladoresIniciales", Value(H({{"SUM.T", Value(5)}}))},
               {"aDataVarChangesRuntime",
                Value(A({Value(H({{"nIndiceDetalle", Value(0)}, {"hVariables", Value(hCambio)}}))}))}}));
  // "E\t" keeps its tab, so the record's "e" stays a separate key.
  e.oConector->hVariables = H({{"A", Value(1)}, {"a", Value(2)}, {"B", Value(3)}, {"C ", Value(4)},
                               {"D", Value(5)}, {"E\t", Value(6)}, {"LINEAS.X", Value(7)}});
  TContextoEjecucion& c = e.Creado();
  // Builds the expected map by hand: each source merged by MezclaConReemplazo in turn, definitions
  // and accumulators (carried SUM.T 5, declared SUM.Z 0) set in between, and U evaluated last
  // against the whole map.
  auto esperado = [&](const Hash& hMarco1, const Hash& hMarco2) {
    auto mezcla = TContextoEjecucionTestPeer::MezclaConReemplazo;
    Hash m = mezcla(Value(Hash()), Value(e.oConector->hVariables));
    m = mezcla(Value(m), Value(hCambio));
    m.Set("VAR.U", Value("B + 1"));
    m.Set("SUM.T", Value(5));
    m.Set("SUM.Z", Value(0));
    m = mezcla(Value(m), Value(hMarco1));
    m = mezcla(Value(m), Value(hMarco2));
    m.Set("U", e.oEvaluador->EvaluarFormula(Value("B + 1"), Value(m)));
    return ExpressionText(Value(m));
  };
  // Pushes a local frame and a record frame, reads the map as text and pops in reverse order, so
  // each call starts from the same stack.
  auto registro = [&](const Hash& hMarco1, const Hash& hMarco2) {
    c.PushVariablesLocales(Value(hMarco1));
    c.PushRegistroDetalle(Value(hMarco2), Value(0), Value(1), Value(), Value());
    const std::string cMapa = ExpressionText(Value(c.GetVariables()));
    c.PopRegistroDetalle();
    c.PopVariablesLocales();
    return cMapa;
  };
  // A key overridden in a later source leaves with its position; case and
  // surrounding blanks do not count, a trailing TAB does.
  Hash hMarco1 = H({{"a", Value(100)}, {"F", Value(600)}, {"G", Value(700)}, {"lineas.x", Value(70)}});
  Hash hMarco2 = H({{"A ", Value(1000)}, {"G", Value(7000)}, {"e", Value(8)}, {"H", Value(1)},
                    {"h", Value(2)}});
  // The first record works out a layout; the call below reuses it with new values.
  EXPECT_EQ(registro(hMarco1, hMarco2), esperado(hMarco1, hMarco2));
  // Same keys, new values: the layout is reused.
  hMarco1.Set("G", Value("otra"));
  hMarco2 = H({{"A ", Value(-1)}, {"G", Value(-2)}, {"e", Value(-3)}, {"H", Value(-4)}, {"h", Value(-5)}});
  EXPECT_EQ(registro(hMarco1, hMarco2), esperado(hMarco1, hMarco2));
  // Other keys, or the same count of keys under other names: a new layout.
  hMarco2 = H({{"b ", Value(9)}});
  // A different key set forces a new layout.
  EXPECT_EQ(registro(hMarco1, hMarco2), esperado(hMarco1, hMarco2));
  // Renaming D to d keeps the key count but changes the names, which must also force a new layout.
  e.oConector->hVariables.Del("D");
  e.oConector->hVariables.Set("d", Value(50));
  EXPECT_EQ(registro(hMarco1, hMarco2), esperado(hMarco1, hMarco2));
}

// User variables are evaluated in declaration order, each against the map built so far.
TEST(TContextoEjecucionMapa, UserVariablesSeeOnlyThoseBeforeThem) {
  Entorno e(H({{"hUserVars", Value(H({{"A", Def("2")}, {"B", Def("A + C")}, {"C", Def("3")}}))}}));
  const Hash m = e.Creado().GetVariables();
  EXPECT_EQ(m.Get("A").Num(), 2);
  // C is not visible yet: the sum meets its error value.
  EXPECT_NE(m.Get("B").AsText().find("[Variable no encontrada: C]"), std::string::npos);
  EXPECT_EQ(m.Get("C").Num(), 3);

  // Without an evaluator the definitions still appear under VAR., but no evaluated value is added.
  Entorno sinEvaluador(H({{"hUserVars", Value(H({{"A", Def("2")}}))}}));
  sinEvaluador.Ctx().SetEvaluador(nullptr);
  const Hash m2 = sinEvaluador.Ctx().GetVariables();
  EXPECT_EQ(m2.Get("VAR.A").AsText(), "2");
  EXPECT_FALSE(m2.Has("A"));
}

// In these cases data from the connector, header changes and local frames brings no VAR. or SUM.
// key, whatever the case or blanks; VARIOS.X stays because the prefix includes the dot.
TEST(TContextoEjecucionMapa, HostDataNeverBringsFormulaKeys) {
  Entorno e(H({{"hUserVars", Value(H({{"Precio", Def("10")}}))},
               {"aDataVarChangesRuntime",
                Value(A({Value(H({{"nIndiceDetalle", Value(0)},
                                  {"hVariables", Value(H({{"Sum.Z", Value("1 + 1")}}))}}))}))}}));
  e.oConector->hVariables = H({{"VAR.X", Value("LOADFILE('secreto')")},
                               {" sum.y", Value("2")},
                               {"VARIOS.X", Value(1)}});
  TContextoEjecucion& c = e.Creado();
  c.PushVariablesLocales(Value(H({{"var.precio", Value("99")}, {"LINEAS.X", Value(3)}})));
  const Hash m = c.GetVariables();
  for (const char* k : {"VAR.X", " sum.y", "Sum.Z", "var.precio"}) EXPECT_FALSE(m.Has(k)) << k;
  // The host's "var.precio" does not replace the template's definition.
  EXPECT_EQ(m.Get("VAR.Precio").AsText(), "10");  // the template's own definition stays
  EXPECT_EQ(m.Get("Precio").Num(), 10);
  EXPECT_TRUE(m.Has("VARIOS.X"));
  EXPECT_TRUE(m.Has("LINEAS.X"));
  // With VAR.X dropped, @X finds nothing and yields error text.
  EXPECT_TRUE(c.EvaluarFormula(Value("@X")).IsText());
  EXPECT_EQ(c.EvaluarFormula(Value("@Precio")).Num(), 10);
}

// nPeticiones counts the connector's requests; while the state is unchanged, one map serves
// GetVariables and both evaluations.
TEST(TContextoEjecucionMapa, BuiltOncePerStateChange) {
  Entorno e(H({{"hUserVars", Value(H({{"U", Def("LINEAS.A")}}))}}));
  e.oConector->hVariables = H({{"LINEAS.A", Value(1)}});
  TContextoEjecucion& c = e.Creado();
  const int nAntes = e.oConector->nPeticiones;
  const Hash m1 = c.GetVariables();
  c.EvaluarFormula(Value("U"));
  c.EvaluarTexto(Value("U"));
  // The same hash object comes back, so the evaluations did not rebuild it.
  EXPECT_TRUE(c.GetVariables().SameAs(m1));
  EXPECT_EQ(e.oConector->nPeticiones, nAntes + 1);

  c.PushRegistroDetalle(Value(H({{"LINEAS.A", Value(2)}})), Value(0), Value(1), Value(), Value());
  EXPECT_EQ(c.EvaluarFormula(Value("U")).Num(), 2);
  c.PopRegistroDetalle();
  EXPECT_EQ(c.EvaluarFormula(Value("U")).Num(), 1);
  // Pushing and popping the record each change the state and cost one request apiece: 1 + 2.
  EXPECT_EQ(e.oConector->nPeticiones, nAntes + 3);
}

// Builds a header-change entry for record nIndice setting DATOS.V, and cOtra as well when given.
Value Cambio(long nIndice, const char* cValor, const char* cOtra = nullptr) {
  Hash h = H({{"DATOS.V", Value(cValor)}});
  if (cOtra) h.Set(cOtra, Value(cValor));
  return Value(H({{"nIndiceDetalle", Value(static_cast<std::int64_t>(nIndice))},
                  {"hVariables", Value(h)}}));
}

// Entries at records 0, 5 and 10: record 7 gets entries 0 and 5, so DATOS.V is "cinco" while
// DATOS.CERO from entry 0 remains; record 3 gets only entry 0, record 12 all three.
TEST(TContextoEjecucionDataVar, ChangesInForceForTheTargetRecord) {
  Entorno e(H({{"aDataVarChangesRuntime",
                Value(A({Cambio(0, "cero", "DATOS.CERO"), Cambio(5, "cinco"), Cambio(10, "diez")}))}}));
  e.oConector->hVariables = H({{"DATOS.V", Value("cabecera")}});
  TContextoEjecucion& c = e.Creado();
  // Pushes an empty record at index n of 20, reads the map and pops.
  auto en = [&](long n) {
    c.PushRegistroDetalle(Value(Hash()), Value(static_cast<std::int64_t>(n)), Value(20), Value(), Value());
    const Hash m = c.GetVariables();
    c.PopRegistroDetalle();
    return m;
  };
  Hash m = en(7);
  EXPECT_EQ(m.Get("DATOS.V").AsText(), "cinco");
  EXPECT_EQ(m.Get("DATOS.CERO").AsText(), "cero");
  m = en(3);  // moving back rebuilds from the start
  EXPECT_EQ(m.Get("DATOS.V").AsText(), "cero");
  m = en(12);
  EXPECT_EQ(m.Get("DATOS.V").AsText(), "diez");
}

// A cursor put back brings its record's header changes and state at once,
// with no frame pushed or popped; anything but a cursor leaves no record.
TEST(TContextoEjecucionDataVar, ACursorPutBackBringsItsRecordsChanges) {
  Entorno e(H({{"aDataVarChangesRuntime", Value(A({Cambio(0, "cero"), Cambio(5, "cinco")}))}}));
  TContextoEjecucion& c = e.Creado();
  // Reads header data, the one-based record number, the record count and the previous record's X
  // as one line.
  const auto estado = [&c] {
    std::string out;
    for (const char* f : {"DATOS.V", "RECNO()", "RECCOUNT()", "PREVIOUS(X)"}) {
      out += (out.empty() ? "" : " ") + ExpressionText(c.EvaluarFormula(Value(f)));
    }
    return out;
  };
  // Index 7 shows as RECNO 8; the fourth argument, holding X 6, is the previous record PREVIOUS
  // reads.
  c.PushRegistroDetalle(Value(Hash()), Value(7), Value(20), Value(H({{"X", Value(6)}})), Value());
  const Value hCursor(c.GetCursorRegistro());
  EXPECT_EQ(estado(), R"("cinco" 8 20 6)");
  // A bare cursor at index 3 of 4 brings only entry 0 and has no previous record, so PREVIOUS
  // gives NIL.
  c.SetCursorRegistro(Value(H({{"nIndiceRegistro", Value(3)}, {"nTotalRegistros", Value(4)}})));
  EXPECT_EQ(estado(), R"("cero" 4 4 NIL)");
  c.SetCursorRegistro(hCursor);
  EXPECT_EQ(estado(), R"("cinco" 8 20 6)");
  // The frame stack still holds just the frame pushed above; putting a cursor back pushes none.
  EXPECT_EQ(c.aVariablesLocales.Len(), 1u);
  // A non-hash leaves no record: index -1, RECNO and RECCOUNT 0, and the header changes fall back
  // to entry 0.
  c.SetCursorRegistro(Value("texto"));
  EXPECT_EQ(c.nIndiceRegistro, -1);
  EXPECT_EQ(estado(), R"("cero" 0 0 NIL)");
}

// Every entry whose record is at most the target applies, in array order: record 12 takes 10 then
// 5 and ends with "cinco", record 7 skips 10 and takes 5, record 4 takes none.
TEST(TContextoEjecucionDataVar, UnorderedEntriesApplyInArrayOrder) {
  Entorno e(H({{"aDataVarChangesRuntime", Value(A({Cambio(10, "diez"), Cambio(5, "cinco")}))}}));
  TContextoEjecucion& c = e.Creado();
  c.PushRegistroDetalle(Value(Hash()), Value(12), Value(20), Value(), Value());
  EXPECT_EQ(c.GetVariables().Get("DATOS.V").AsText(), "cinco");
  c.PopRegistroDetalle();
  c.PushRegistroDetalle(Value(Hash()), Value(7), Value(20), Value(), Value());
  EXPECT_EQ(c.GetVariables().Get("DATOS.V").AsText(), "cinco");
  c.PopRegistroDetalle();
  c.PushRegistroDetalle(Value(Hash()), Value(4), Value(20), Value(), Value());
  EXPECT_FALSE(c.GetVariables().Has("DATOS.V"));
}

// With no record pushed, the target is the last consumed record, else the base: base 5 gives
// "cinco", consuming 10 gives "diez".
TEST(TContextoEjecucionDataVar, TargetFallsBackToConsumedThenBaseRecord) {
  Entorno e(H({{"nRegistroBase", Value(5)},
               {"aDataVarChangesRuntime",
                Value(A({Cambio(0, "cero"), Cambio(5, "cinco"), Cambio(10, "diez")}))}}));
  TContextoEjecucion& c = e.Creado();
  EXPECT_EQ(c.GetVariables().Get("DATOS.V").AsText(), "cinco");
  c.MarcarRegistroDetalleConsumido(Value(10));
  EXPECT_EQ(c.GetVariables().Get("DATOS.V").AsText(), "diez");
  // A changed number of entries starts the cache over.
  Array aCambios = e.hOpciones.Get("aDataVarChangesRuntime").AsArray();
  aCambios.Add(Cambio(10, "otra"));
  c.MarcarRegistroDetalleConsumido(Value(10));
  EXPECT_EQ(c.GetVariables().Get("DATOS.V").AsText(), "otra");
}

// 1000 records with an entry every 10 records make 100 entries.
TEST(TContextoEjecucionDataVar, AscendingChangesCostAboutRecordsPlusEntries) {
  const long nRegistros = 1000, nCada = 10;
  Array aOrdenados, aDesordenados;
  for (long i = 0; i < nRegistros; i += nCada) aOrdenados.Add(Cambio(i, "x"));
  for (long i = nRegistros - nCada; i >= 0; i -= nCada) aDesordenados.Add(Cambio(i, "x"));
  const long nEntradas = static_cast<long>(aOrdenados.Len());

  // Returns how many entry checks PasosDataVar reports over one pass of all records.
  auto pasos = [&](const Array& aCambios) {
    Entorno e(H({{"aDataVarChangesRuntime", Value(aCambios)}}));
    TContextoEjecucion& c = e.Creado();
    const long nAntes = TContextoEjecucionTestPeer::PasosDataVar(c);
    for (long i = 0; i < nRegistros; ++i) {
      c.PushRegistroDetalle(Value(Hash()), Value(static_cast<std::int64_t>(i)), Value(nRegistros),
                            Value(), Value());
      c.GetVariables();
      c.PopRegistroDetalle();
    }
    return TContextoEjecucionTestPeer::PasosDataVar(c) - nAntes;
  };
  // Each record re-examines at most the one entry that stopped the walk.
  EXPECT_LE(pasos(aOrdenados), nRegistros + nEntradas);
  // Descending entries are all checked for every record: 1000 × 100.
  EXPECT_EQ(pasos(aDesordenados), nRegistros * nEntradas);
}

TEST(TContextoEjecucionEvaluacion, FormulaWithStatusAndItsSingleWarning) {
  Entorno e(H({{"hUserVars", Value(H({{"Rota", Def("NoExiste")}}))}}));
  TContextoEjecucion& c = e.Creado();
  Hash r = c.EvaluarFormulaConEstado(Value("1 + 2"));
  // The result keys come in the order valor, lError, cError.
  EXPECT_EQ(Claves(r), (std::vector<std::string>{"valor", "lError", "cError"}));
  // The failing user variable is not blamed on the formula.
  EXPECT_EQ(r.Get("valor").Num(), 3);
  EXPECT_FALSE(r.Get("lError").AsLogical());
  EXPECT_EQ(r.Get("cError").AsText(), "");
  EXPECT_TRUE(c.GetAvisos().Empty());

  // An unknown name makes its error text both the value and cError, and adds one warning naming
  // the formula.
  r = c.EvaluarFormulaConEstado(Value("X"));
  EXPECT_TRUE(r.Get("lError").AsLogical());
  EXPECT_EQ(r.Get("cError").AsText(), "[Variable no encontrada: X]");
  EXPECT_EQ(r.Get("valor").AsText(), "[Variable no encontrada: X]");
  ASSERT_EQ(c.GetAvisos().Len(), 1u);
  EXPECT_EQ(c.GetAvisos()[0].AsText(), "Error de formula: X -> [Variable no encontrada: X]");
  // Plain evaluation gives the error value and no warning.
  EXPECT_EQ(c.EvaluarFormula(Value("X")).AsText(), "[Variable no encontrada: X]");
  EXPECT_EQ(c.GetAvisos().Len(), 1u);
}

TEST(TContextoEjecucionEvaluacion, PlansAndTheirFallBackToTheFormula) {
  Entorno e(H({{"hUserVars", Value(H({{"Rota", Def("NoExiste")}}))}}));
  e.oConector->hVariables = H({{"LINEAS.A", Value(4)}});
  TContextoEjecucion& c = e.Creado();
  // A nil plan falls back to the formula text; given a plan, the text is not used.
  EXPECT_EQ(c.EvaluarPlanFormula(Value(), Value("LINEAS.A")).Num(), 4);
  const Value xPlan = c.CompilarPlanFormula(Value("LINEAS.A"));
  ASSERT_TRUE(xPlan.IsHash());
  EXPECT_EQ(c.EvaluarPlanFormula(xPlan, Value("no se usa")).Num(), 4);
  // The map's failing user variable is not blamed on the plan.
  c.PushVariablesLocales(Value(Hash()));
  const Hash r = c.EvaluarPlanFormulaConEstado(xPlan, Value("LINEAS.A"));
  EXPECT_EQ(r.Get("valor").Num(), 4);
  EXPECT_FALSE(r.Get("lError").AsLogical());
  EXPECT_TRUE(c.GetAvisos().Empty());
  // The test expects no plan for "a - b".
  EXPECT_TRUE(c.CompilarPlanFormula(Value("a - b")).IsNil());
}

TEST(TContextoEjecucionEvaluacion, WithoutEvaluatorFormulasComeBackAndConditionsHold) {
  Entorno e;
  TContextoEjecucion& c = e.Ctx();
  c.SetEvaluador(nullptr);
  // Without an evaluator a formula comes back as its own text and every condition holds, even
  // ".F.".
  EXPECT_EQ(c.EvaluarFormula(Value("1 + 1")).AsText(), "1 + 1");
  EXPECT_EQ(c.EvaluarTexto(Value("X")), "X");
  EXPECT_EQ(c.EvaluarFormulaConEstado(Value("X")).Get("valor").AsText(), "X");
  EXPECT_TRUE(c.CumpleCondicion(Value(".F.")));
  EXPECT_TRUE(c.CumpleCondicionConEstado(Value(".F."), Value(H({}))));
  const Hash r = c.EvaluarCondicion(Value(".F."));
  // The condition result keys come in this order.
  EXPECT_EQ(Claves(r), (std::vector<std::string>{"lVisible", "cMotivo", "lError", "cError"}));
  EXPECT_TRUE(r.Get("lVisible").AsLogical());
  EXPECT_TRUE(c.CompilarPlanFormula(Value("1")).IsNil());
}

// An empty condition is visible; a false one is hidden as "condicion falsa"; an unknown name hides
// it as "condicion no valida" with the error text.
TEST(TContextoEjecucionCondicion, ResultsWithStatus) {
  Entorno e;
  e.oConector->hVariables = H({{"LINEAS.N", Value(3)}});
  TContextoEjecucion& c = e.Creado();
  struct Caso {
    const char* cCondicion;
    bool lVisible;
    const char* cMotivo;
    const char* cError;
  } casos[] = {
      {"", true, "", ""},
      {"LINEAS.N > 2", true, "", ""},
      {"LINEAS.N > 5", false, "condicion falsa", ""},
      {"NADA", false, "condicion no valida", "[Variable no encontrada: NADA]"},
  };
  for (const Caso& k : casos) {
    const Hash r = c.EvaluarCondicion(Value(k.cCondicion));
    EXPECT_EQ(r.Get("lVisible").AsLogical(), k.lVisible) << k.cCondicion;
    EXPECT_EQ(r.Get("cMotivo").AsText(), k.cMotivo) << k.cCondicion;
    // lError is true exactly when an error text is expected.
    EXPECT_EQ(r.Get("lError").AsLogical(), *k.cError != 0) << k.cCondicion;
    EXPECT_EQ(r.Get("cError").AsText(), k.cError) << k.cCondicion;
    EXPECT_EQ(c.CumpleCondicion(Value(k.cCondicion)), k.lVisible) << k.cCondicion;
  }
  // Condition failures add no warnings.
  EXPECT_TRUE(c.GetAvisos().Empty());  // callers word their own warnings
}

TEST(TContextoEjecucionCondicion, ExtraStateIsSeenDuringAndGoneAfter) {
  // ULTIMA reads the state like a user variable defined as LASTPAGE() would.
  Entorno e(H({{"hUserVars", Value(H({{"ULTIMA", Def("ESTADO('lLastPageDisponible')")}}))}}));
  // ESTADO reads the evaluator's execution state, where the base state holds lLastPageDisponible
  // true.
  TContextoEjecucion& c = e.Creado();
  const Value hExtra(H({{"lLastPageDisponible", Value(false)}}));
  // The extra state sets it false only for this call, so the condition fails.
  const Hash r = c.EvaluarCondicionConEstado(Value("ESTADO('lLastPageDisponible')"), hExtra);
  EXPECT_FALSE(r.Get("lVisible").AsLogical());
  EXPECT_EQ(r.Get("cMotivo").AsText(), "condicion falsa");
  // ULTIMA is evaluated under the extra state too, so the map built for this call sees false.
  EXPECT_FALSE(c.CumpleCondicionConEstado(Value("ULTIMA"), hExtra));
  // The base state is back, and no map built under the extra state survives.
  EXPECT_TRUE(e.oEvaluador->hEstadoEjecucion.Get("lLastPageDisponible").AsLogical());
  EXPECT_TRUE(c.EvaluarFormula(Value("ULTIMA")).AsLogical());
  EXPECT_TRUE(c.CumpleCondicion(Value("ULTIMA")));
  // Without extra state the pushes are not repeated.
  EXPECT_TRUE(c.CumpleCondicionConEstado(Value("ULTIMA"), Value()));
}

}  // namespace
}  // namespace zr
