// Accumulators, consumed records and table continuation points of the
// execution context.
#include <gtest/gtest.h>

#include <string>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::Def;
using prueba::Entorno;
using prueba::H;

// Enters each record, accumulates it, marks it consumed and leaves it, as a
// table's record loop does.
void Recorrer(TContextoEjecucion& c, const Array& aRegistros, long nBase = 0) {
  // Each pass follows one step of a table's record loop: the record is pushed before accumulating
  // so the accumulator formulas read its LINEAS keys, then it is marked consumed and popped, so
  // the next record starts from the same frame stack.
  for (std::size_t i = 0; i < aRegistros.Len(); ++i) {
    // Record numbers continue from nBase, so a call with nBase 1 and two records numbers them 1
    // and 2 and marks those two as consumed.
    const Value n(static_cast<std::int64_t>(nBase + static_cast<long>(i)));
    // The total given is this batch's length only; the last two arguments are left empty, and the
    // fourth is the record PREVIOUS reads, as the cursor test in the variables tests shows.
    c.PushRegistroDetalle(aRegistros[i], n, Value(static_cast<std::int64_t>(aRegistros.Len())),
                          Value(), Value());
    c.AcumularDetalle();
    c.MarcarRegistroDetalleConsumido(n);
    c.PopRegistroDetalle();
  }
}

// Builds a record holding the two keys the accumulator formulas below read.
Value Registro(Value xCantidad, Value xImporte) {
  return Value(H({{"LINEAS.CANTIDAD", std::move(xCantidad)}, {"LINEAS.IMPORTE", std::move(xImporte)}}));
}

// Worked through: the first record has CANTIDAD 0, so IMPORTE and LINEAS take their 0 branch while
// TODAS takes 1 either way; the next two records add 10.5 + 4 = 14.5 to IMPORTE, 1 + 1 to LINEAS
// and 1 + 1 to TODAS, which ends at 3.
TEST(TContextoEjecucionAcumular, SimplePlansAndFalseIsZero) {
  // Accumulators are declared by bare name; their sums are read back under the "SUM." prefix.
  Entorno e(H({{"hAcumVars", Value(H({{"IMPORTE", Def("IIF(LINEAS.CANTIDAD > 0, LINEAS.IMPORTE, 0)")},
                                     {"LINEAS", Def("IIF(LINEAS.CANTIDAD > 0, 1, 0)")},
                                     {"TODAS", Def("IIF(LINEAS.CANTIDAD > 0, 1, 1)")}}))}}));
  TContextoEjecucion& c = e.Creado();
  Recorrer(c, A({Registro(Value(0), Value(9))}));
  // A false condition with a zero false branch adds nothing and creates no key.
  EXPECT_FALSE(c.GetAcumuladores().Has("SUM.IMPORTE"));
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.TODAS").Num(), 1);
  // The variable map still shows a declared accumulator that has no key as 0, so formulas reading
  // SUM.IMPORTE meet a number.
  EXPECT_EQ(c.GetVariables().Get("SUM.IMPORTE").Num(), 0);  // seen as 0 all the same
  Recorrer(c, A({Registro(Value(2), Value::Num(10.5, 1)), Registro(Value(1), Value(4))}), 1);
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.IMPORTE").Num(), 14.5);
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.LINEAS").Num(), 2);
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.TODAS").Num(), 3);
}

// IMPORTE and LINEAS share the condition text "CUENTA() > 0" while OTRA has its own; counting
// CUENTA calls shows how often conditions run.
TEST(TContextoEjecucionAcumular, SharedConditionIsEvaluatedOncePerRecord) {
  Entorno e(H({{"hAcumVars", Value(H({{"IMPORTE", Def("IIF(CUENTA() > 0, LINEAS.IMPORTE, 0)")},
                                     {"LINEAS", Def("IIF(CUENTA() > 0, 1, 0)")},
                                     {"OTRA", Def("IIF(CUENTA() > 5, 1, 0)")}}))}}));
  TContextoEjecucion& c = e.Creado();
  const Array& aPlanes = c.aAccumulatorRuntimePlans;
  ASSERT_EQ(aPlanes.Len(), 3u);
  // Element 5 of a plan must be true before the condition keys in element 3 can be compared; the
  // message names the case where it is false.
  ASSERT_TRUE(aPlanes[0].AsArray()[5].AsLogical()) << "the evaluator compiles no plans yet";
  // The two accumulators with the same condition text get the same condition key, OTRA a different
  // one.
  EXPECT_EQ(aPlanes[0].AsArray()[3].AsText(), aPlanes[1].AsArray()[3].AsText());
  EXPECT_NE(aPlanes[0].AsArray()[3].AsText(), aPlanes[2].AsArray()[3].AsText());

  // The counter is zeroed here so only calls made while accumulating are counted.
  e.oLibreria->nCuenta = 0;
  Recorrer(c, A({Registro(Value(1), Value(3)), Registro(Value(1), Value(4))}));
  // Four calls for two records means the shared condition ran once per record, not once per
  // accumulator, which would give six.
  EXPECT_EQ(e.oLibreria->nCuenta, 2 * 2);  // two distinct conditions, two records
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.IMPORTE").Num(), 7);
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.LINEAS").Num(), 2);
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.OTRA").Num(), 0);
}

// Each case adds one record's value, read through its text form: "7 kg" counts as 7, while a word,
// a zero text, a logical or a date adds nothing and leaves no key, and a number with two decimals
// counts as it shows.
TEST(TContextoEjecucionAcumular, ValueAddedIsReadFromItsTextForm) {
  struct Caso {
    const char* cNombre;
    Value xValor;
    const char* cSuma;  // text form of the sum; nullptr: no key
  } casos[] = {
      {"numero", Value::Num(12.5, 1), "12.5"},
      {"texto numerico", Value("12.50"), "12.50"},
      {"texto con unidad", Value("7 kg"), "7"},
      {"palabra", Value("abc"), nullptr},
      {"texto cero", Value("0"), nullptr},
      {"logico", Value(true), nullptr},
      {"fecha", Value(Date::FromYMD(2026, 9, 7)), nullptr},
      {"cero", Value(0), "0"},
      {"tercio", Value::Num(10.0 / 3.0, 2), "3.33"},
      {"entero con decimales", Value::Num(12.0, 2), "12"},  // a whole number shows no decimals
      {"entero negativo", Value(-4), "-4"},
  };
  for (const Caso& k : casos) {
    // A fresh environment per case keeps sums from carrying over from the previous case.
    Entorno e(H({{"hAcumVars", Value(H({{"V", Def("LINEAS.V")}}))}}));
    TContextoEjecucion& c = e.Creado();
    Recorrer(c, A({Value(H({{"LINEAS.V", k.xValor}}))}));
    const Hash hAcum = c.GetAcumuladores();
    const Value* v = hAcum.Find("SUM.V");
    // The SUM.V key must exist exactly when a sum text is expected.
    ASSERT_EQ(v != nullptr, k.cSuma != nullptr) << k.cNombre;
    if (v) {
      EXPECT_EQ(NumberTextTrim(v->AsNumber()), k.cSuma) << k.cNombre;
    }
  }
  // Whatever the path, 10 / 3 counts as the 3.33 it shows.
  Entorno e(H({{"hAcumVars", Value(H({{"Q", Def("10 / 3")}}))}}));
  TContextoEjecucion& c = e.Creado();
  // Three empty records each add 10 / 3; the sum is 9.99, three times the shown 3.33, not 10.
  Recorrer(c, A({Value(Hash()), Value(Hash()), Value(Hash())}));
  EXPECT_EQ(NumberTextTrim(c.GetAcumuladores().Get("SUM.Q").AsNumber()), "9.99");
}

// Text is judged by its leading letters: "T", "tr", "VER", "s", "Y" and "." hold, "N", "fal" and
// ".F" do not, blank text fails, other words such as "abc" hold, numbers hold unless zero, dates
// unless empty, and arrays, hashes and NIL fail.
TEST(TContextoEjecucionAcumular, ConditionTruthWordsMatchByPrefix) {
  struct Caso {
    Value x;
    bool lVerdad;
  } casos[] = {
      {Value(""), false},     {Value("  "), false},   {Value("T"), true},
      {Value("tr"), true},    {Value("VER"), true},   {Value("s"), true},
      {Value("Y"), true},     {Value("."), true},     {Value("N"), false},
      {Value("fal"), false},  {Value(".F"), false},   {Value(2), true},
      {Value("2"), true},     {Value(0), false},      {Value("abc"), true},
      {Value(Date::FromYMD(2026, 1, 2)), true},       {Value(Date()), false},
      {Value(A({Value(1)})), false},  // no text form: judged empty
      {Value(Hash()), false},
      {Value(), false},
  };
  // The peer reaches the private truth test directly, apart from any accumulator.
  for (const Caso& k : casos) {
    EXPECT_EQ(TContextoEjecucionTestPeer::VerdadCondicion(k.x), k.lVerdad) << ExpressionText(k.x);
  }
  // The words decide on the plan path of an "if" accumulator.
  Entorno e(H({{"hAcumVars", Value(H({{"N", Def("IIF(LINEAS.F, 1, 0)")}}))}}));
  TContextoEjecucion& c = e.Creado();
  Recorrer(c, A({Value(H({{"LINEAS.F", Value("S")}})), Value(H({{"LINEAS.F", Value("N")}})),
                 Value(H({{"LINEAS.F", Value("VERDADERO")}}))}));
  // "S" and "VERDADERO" make the condition true and "N" false, so the sum is 1 + 0 + 1 = 2.
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.N").Num(), 2);
}

// Worked through: the record frame's LINEAS.A 2 hides the connector's 1 and SUM.A starts at 1, so
// the first pass adds 2 + 1 and SUM.A becomes 4; the second adds 2 + 4 and it becomes 10.
TEST(TContextoEjecucionAcumular, UsesTheCachedMapOrBuildsOneWithoutCachingIt) {
  Entorno e(H({{"hAcumVars", Value(H({{"A", Def("LINEAS.A + SUM.A")}}))}}));
  e.oConector->hVariables = H({{"LINEAS.A", Value(1)}});
  TContextoEjecucion& c = e.Creado();
  c.GetAcumuladores().Set("SUM.A", Value(1));
  c.PushRegistroDetalle(Value(H({{"LINEAS.A", Value(2)}})), Value(0), Value(2), Value(), Value());
  // The count is taken after creation and the push, so only builds from here on are measured.
  const long nAntes = TContextoEjecucionTestPeer::MapasConstruidos(c);
  // No map cached: one is built, uncached, with the accumulator values as they are.
  c.AcumularDetalle();
  EXPECT_EQ(TContextoEjecucionTestPeer::MapasConstruidos(c), nAntes + 1);
  // The map built for accumulating is not stored, so a later GetVariables builds its own.
  EXPECT_TRUE(c.hVariablesCache.IsNil());
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.A").Num(), 1 + (2 + 1));
  // This build is counted and cached, so the next AcumularDetalle uses it instead of building one;
  // hence two builds in all.
  c.GetVariables();
  c.AcumularDetalle();  // the cached map serves
  EXPECT_EQ(TContextoEjecucionTestPeer::MapasConstruidos(c), nAntes + 2);
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.A").Num(), 4 + (2 + 4));
  EXPECT_TRUE(c.hVariablesCache.IsNil());  // accumulating invalidates the map
}

// The carried DATOS.V 9 replaces the connector's 2 in the map, so each of the two records adds 9 +
// 1 and SUM.V ends at 20.
TEST(TContextoEjecucionAcumular, UncachedMapTakesEveryAccumulatorValueUnderItsOwnKey) {
  // A carried value under a data key is assigned over the data value in place.
  Entorno e(H({{"hAcumVars", Value(H({{"V", Def("DATOS.V + SUM.W")}}))},
               {"hAcumuladoresIniciales", Value(H({{"DATOS.V", Value(9)}, {"SUM.W", Value(1)}}))}}));
  e.oConector->hVariables = H({{"DATOS.V", Value(2)}, {"DATOS.X", Value(3)}});
  TContextoEjecucion& c = e.Creado();
  for (int i = 0; i < 2; ++i) {
    // The records are empty and never marked consumed; only accumulation is exercised.
    c.PushRegistroDetalle(Value(Hash()), Value(i), Value(2), Value(), Value());
    c.AcumularDetalle();
    c.PopRegistroDetalle();
  }
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.V").Num(), 2 * (9 + 1));
}

TEST(TContextoEjecucionAcumular, NothingWithoutEvaluator) {
  Entorno e(H({{"hAcumVars", Value(H({{"A", Def("1")}}))}}));
  TContextoEjecucion& c = e.Creado();
  // Removing the evaluator after creation also empties the plans, as checked below.
  c.SetEvaluador(nullptr);
  c.AcumularDetalle();
  EXPECT_TRUE(c.GetAcumuladores().Empty());
  EXPECT_TRUE(c.aAccumulatorRuntimePlans.Empty());
}

// A text name without the exact upper-case "SUM." prefix gets it, so "sum.x" becomes "SUM.sum.x";
// the empty text and the number are skipped, and each chosen key ends at 0, giving three keys.
TEST(TContextoEjecucionReset, SelectedNamesGetTheirPrefix) {
  Entorno e;
  TContextoEjecucion& c = e.Creado();
  c.GetAcumuladores().Set("SUM.TOTAL", Value(4));
  c.ResetAcumuladoresSeleccionados(
      Value(A({Value("TOTAL"), Value("SUM.X"), Value(""), Value(5), Value("sum.x")})));
  const Hash h = c.GetAcumuladores();
  ASSERT_EQ(h.Len(), 3u);
  EXPECT_EQ(h.Get("SUM.TOTAL").Num(), 0);
  EXPECT_EQ(h.Get("SUM.X").Num(), 0);
  EXPECT_EQ(h.Get("SUM.sum.x").Num(), 0);
  // A lone text is not an array, so the call changes nothing.
  c.ResetAcumuladoresSeleccionados(Value("TOTAL"));  // no array: nothing
  EXPECT_EQ(c.GetAcumuladores().Len(), 3u);
}

// Hash values share storage here, so the carried hIniciales is the accumulator hash itself until a
// reset replaces it.
TEST(TContextoEjecucionReset, CarriedValuesSkipTheFirstFullResetOnce) {
  Hash hIniciales = H({{"SUM.A", Value(5)}});
  Entorno e(H({{"hAcumuladoresIniciales", Value(hIniciales)},
               {"lOmitirResetInicialAcumuladores", Value(true)},
               {"hAcumVars", Value(H({{"A", Def("LINEAS.A")}}))}}));
  TContextoEjecucion& c = e.Creado();
  // This first full reset is skipped and the option is turned off in the caller's options, so the
  // skip happens only once.
  c.ResetAcumuladores();
  EXPECT_FALSE(e.hOpciones.Get("lOmitirResetInicialAcumuladores").AsLogical());
  Recorrer(c, A({Value(H({{"LINEAS.A", Value(2)}}))}));
  // The run added 2 into the carried 5.
  EXPECT_EQ(hIniciales.Get("SUM.A").Num(), 7);  // the run adds into the carried hash
  // The second reset empties the accumulators and detaches them from hIniciales.
  c.ResetAcumuladores();
  EXPECT_TRUE(c.GetAcumuladores().Empty());
  Recorrer(c, A({Value(H({{"LINEAS.A", Value(2)}}))}));
  EXPECT_EQ(hIniciales.Get("SUM.A").Num(), 7);  // no longer changed
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.A").Num(), 2);
}

// Totals judged tentatively and put back: the carried hash itself gets its
// values back in their order, keys added since go, and formulas see them.
TEST(TContextoEjecucionReset, CopiesPutBackInPlace) {
  // SUM.A carries one decimal, which must survive the restore below.
  Hash hIniciales = H({{"SUM.A", Value::Num(5.5, 1)}, {"SUM.B", Value(1)}});
  Entorno e(H({{"hAcumuladoresIniciales", Value(hIniciales)},
               {"lOmitirResetInicialAcumuladores", Value(true)},
               {"hAcumVars", Value(H({{"A", Def("LINEAS.A")}, {"B", Def("0")}, {"C", Def("1")}}))}}));
  TContextoEjecucion& c = e.Creado();
  c.ResetAcumuladores();
  // The skipped reset leaves the carried values in place; this clone is the snapshot restored
  // later.
  const Hash hCopia = c.GetAcumuladores().Clone();
  Recorrer(c, A({Value(H({{"LINEAS.A", Value(2)}}))}));
  c.ResetAcumuladoresSeleccionados(Value(A({Value("B")})));
  // After the record, SUM.A is 5.5 + 2 = 7.5 and the new SUM.C is 1, while B was reset to 0: 7.5 +
  // 1 = 8.5.
  EXPECT_EQ(ExpressionText(c.EvaluarFormula(Value("SUM.A + SUM.C"))), "8.5");
  // Restoring writes into the carried hash: SUM.A and SUM.B return to 5.5 and 1, and SUM.C, added
  // since, is removed.
  c.RestablecerAcumuladores(Value(hCopia));
  EXPECT_EQ(ExpressionText(Value(hIniciales)), ExpressionText(Value(hCopia)));
  EXPECT_EQ(hIniciales.Get("SUM.A").AsNumber().decimals, 1);
  // SUM.C is gone but still declared, so the map shows 0: 5.5 + 1 + 0 = 6.5.
  EXPECT_EQ(ExpressionText(c.EvaluarFormula(Value("SUM.A + SUM.B + SUM.C"))), "6.5");
  // A non-hash argument is ignored, so the two restored keys stay.
  c.RestablecerAcumuladores(Value("no hash"));  // nothing
  EXPECT_EQ(hIniciales.Len(), 2u);
}

// With base 10, marking 11 and 12 counts 3 records, 10 through 12; a lower number such as 5 does
// not move the last consumed record back.
TEST(TContextoEjecucionCarry, ConsumedRecordsCountFromTheBase) {
  Entorno e(H({{"nRegistroBase", Value(10)}}));
  TContextoEjecucion& c = e.Creado();
  EXPECT_EQ(c.GetRegistrosDetalleConsumidosRuntime(), 0);
  c.MarcarRegistroDetalleConsumido(Value(11));
  c.MarcarRegistroDetalleConsumido(Value(12));
  EXPECT_EQ(c.GetRegistrosDetalleConsumidosRuntime(), 3);
  c.MarcarRegistroDetalleConsumido(Value(5));
  EXPECT_EQ(c.nUltimoRegistroConsumido, 12);
  // Create clears the consumed count for a new run.
  c.Create();  // a new run forgets what was consumed
  EXPECT_EQ(c.GetRegistrosDetalleConsumidosRuntime(), 0);
}

// A negative record clamps to 0 and a line of 2.7 becomes 2; an unknown table gives an empty hash.
TEST(TContextoEjecucionCarry, ContinuationPointsAreClampedAndIsolated) {
  Hash hCaller = H({{"T2", Value(H({{"nRegistro", Value(1)}, {"nLinea", Value(1)}}))}});
  Entorno e(H({{"hContinuacionesTabla", Value(hCaller)}}));
  TContextoEjecucion& c = e.Creado();
  c.SetContinuacionTabla("T1", Value(-3), Value::Num(2.7, 1));
  Hash p = c.GetContinuacionTabla("T1");
  EXPECT_EQ(p.Get("nRegistro").Num(), 0);
  EXPECT_EQ(p.Get("nLinea").Num(), 2);
  EXPECT_TRUE(c.GetContinuacionTabla("nada").Empty());

  // The getter returns a deep copy: changing a nested point or deleting a table in it leaves the
  // context's points as they were.
  Hash hCopia = c.GetContinuacionesTabla();
  Hash hPunto = hCopia.Get("T1").AsHash();
  hPunto.Set("nLinea", Value(99));
  hCopia.Del("T2");
  EXPECT_EQ(c.GetContinuacionTabla("T1").Get("nLinea").Num(), 2);
  EXPECT_TRUE(c.GetContinuacionesTabla().Has("T2"));

  // The caller's hash was copied when the context was created, so setting T2 here and clearing T1,
  // twice without harm, leave hCaller unchanged.
  c.SetContinuacionTabla("T2", Value(8), Value(3));
  c.ClearContinuacionTabla("T1");
  c.ClearContinuacionTabla("T1");
  EXPECT_FALSE(c.GetContinuacionesTabla().Has("T1"));
  EXPECT_EQ(hCaller.Get("T2").AsHash().Get("nRegistro").Num(), 1);  // the caller's are untouched
}

// Each run sets options anew and creates again; the context must keep its compiled plan so the
// same hash object is found every run.
TEST(TContextoEjecucionCarry, PlansAreCompiledOnceAcrossPageRuns) {
  Hash hAcumVars = H({{"IMPORTE", Def("IIF(LINEAS.CANTIDAD > 0, LINEAS.IMPORTE, 0)")}});
  Entorno e;
  TContextoEjecucion& c = e.Ctx();
  Value xPrimero;
  for (int nRun = 0; nRun < 3; ++nRun) {
    c.SetOpciones(Value(H({{"hAcumVars", Value(hAcumVars)},
                           {"nRegistroBase", Value(nRun)}})));
    // Setting options drops the runtime plans; Create builds them again.
    EXPECT_TRUE(c.aAccumulatorRuntimePlans.Empty());
    ASSERT_NE(c.Create(), nullptr);
    ASSERT_EQ(c.aAccumulatorRuntimePlans.Len(), 1u);
    const Value xPlan = c.aAccumulatorRuntimePlans[0].AsArray()[2];
    ASSERT_TRUE(xPlan.IsHash()) << "the evaluator compiles no plans yet";
    EXPECT_TRUE(xPlan.AsHash().Has("_conditionKey"));
    if (nRun == 0) xPrimero = xPlan;
    EXPECT_TRUE(xPlan.AsHash().SameAs(xPrimero.AsHash()));
    // Were the formula compiled again, the evaluator would build a new plan.
    e.oEvaluador->hExecutablePlanCache.Clear();
    Recorrer(c, A({Registro(Value(1), Value(5))}), nRun);
    // Each run starts from zero and sums only its own record's 5.
    EXPECT_EQ(c.GetAcumuladores().Get("SUM.IMPORTE").Num(), 5);
  }
  // A new evaluator drops the plans it did not compile.
  c.SetEvaluador(e.oEvaluador);
  EXPECT_TRUE(c.hAccumulatorFormulaPlans.Empty());
}

}  // namespace
}  // namespace zr
