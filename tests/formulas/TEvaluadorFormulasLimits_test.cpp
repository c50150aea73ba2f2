// Hostile formulas: nesting past the limit, runtime functions nested inside
// one another, and plan caches that stop growing. Each case runs on the
// compiled path and on the interpretive one (executable plans switched off).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

// The text the evaluator both returns as the result and records as its last error when a formula
// nests too deeply.
constexpr const char* kTooDeep = "[Formula demasiado anidada]";

// The plan flag is set after Create and chooses between the compiled and the interpretive path.
std::shared_ptr<TEvaluadorFormulas> NewEvaluator(bool plans, const Value& options = Value()) {
  auto e = TEvaluadorFormulas::New(options);
  e->Create();
  e->lPlanesEjecutables = plans;
  return e;
}

// The full size is reserved up front, since the test repeats pieces up to 50000 times.
std::string Repeat(const std::string& piece, int n) {
  std::string s;
  s.reserve(piece.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// `n` calls of `name` around `inner`.
std::string Nested(const std::string& name, int n, const std::string& inner) {
  return Repeat(name + "(", n) + inner + Repeat(")", n);
}

// One formula, the value it must evaluate to, and whether an error must remain afterwards.
struct Case {
  std::string label;
  std::string formula;
  Value expected;
  bool error;  // whether the evaluation leaves a last error
};

// 300 negations already exceed the limit and 100 do not, so the limit for negations lies between
// the two. Parentheses that enclose the whole formula are removed instead of counted, so 50000 of
// them still evaluate.
TEST(TEvaluadorFormulasLimits, NestingPastTheLimitIsAnErrorValueOnBothPaths) {
  const int kDeep = 50000;  // the other shapes are longer per level: a tenth of it
  const std::vector<Case> cases = {
      {"negations", Repeat("!", kDeep) + "1", Value(kTooDeep), true},
      {"300 negations", Repeat("!", 300) + "1", Value(kTooDeep), true},
      {"negations in words", Repeat(".NOT. ", kDeep / 10) + "1", Value(kTooDeep), true},
      {"library calls", Nested("UPPER", kDeep / 10, "'a'"), Value(kTooDeep), true},
      {"conditions", Nested("IIF", 1, Repeat("IIF(", kDeep / 10) + "1" + Repeat(", 1, 0)", kDeep / 10) + ", 'y', 'n'"),
       Value(kTooDeep), true},
      {"comparisons in parentheses", Repeat("(1 == ", kDeep / 10) + "1" + Repeat(")", kDeep / 10), Value(kTooDeep), true},
      {"inside a plus", "'x' + " + Repeat("!", kDeep) + "1", Value(kTooDeep), true},
      // Enclosing parentheses are stripped, not nested.
      {"enclosing parentheses", Repeat("(", kDeep) + "1" + Repeat(")", kDeep), Value(1), false},
      {"enclosing parentheses with blanks", Repeat("( ", kDeep) + "'a'" + Repeat(" )", kDeep), Value("a"), false},
      // Depths a real formula may reach still work.
      {"100 negations", Repeat("!", 100) + "1", Value(true), false},
      {"40 library calls", Nested("UPPER", 40, "'a'"), Value("A"), false},
  };
  for (const bool plans : {true, false}) {
    auto e = NewEvaluator(plans);
    for (const Case& c : cases) {
      const Value got = e->Evaluar(Value(c.formula), Value());
      EXPECT_EQ(got, c.expected) << c.label << (plans ? " (compiled)" : " (interpreted)");
      EXPECT_EQ(e->EsResultadoError(), c.error) << c.label << ": " << e->GetLastError();
      if (c.error) {
        EXPECT_EQ(e->GetLastError(), kTooDeep) << c.label;
      }
      // The next evaluation starts afresh.
      EXPECT_EQ(e->Evaluar(Value("1 + 1"), Value()), Value(2)) << c.label;
      EXPECT_FALSE(e->EsResultadoError()) << c.label;
    }
    e->End();
  }
}

// A formula that is too deep compiles to nil and leaves no plan in the cache; a shallow one still
// compiles to a hash.
TEST(TEvaluadorFormulasLimits, DeepFormulasLeaveNoPlanAndNoStateBehind) {
  auto e = NewEvaluator(true);
  const std::string deep = Repeat("!", 5000) + "1";
  EXPECT_TRUE(e->CompileFormulaPlan(Value(deep)).IsNil());
  EXPECT_FALSE(e->hExecutablePlanCache.Has(deep));
  EXPECT_TRUE(e->CompileFormulaPlan(Value("!!1")).IsHash());
  // Conditions and variables see the error as any other failed evaluation.
  EXPECT_FALSE(e->CumpleCondicion(Value(deep), Value()));
  Hash vars;
  vars.Set("VAR.HONDA", Value(deep));
  vars.Set("VAR.LLANA", Value("'ok'"));
  // The error from HONDA becomes the whole result, not 'ok/' followed by the error. LLANA alone
  // still evaluates, and no error flag stays behind.
  EXPECT_EQ(e->Evaluar(Value("@LLANA + '/' + @HONDA"), Value(vars)), Value(kTooDeep));
  EXPECT_EQ(e->Evaluar(Value("@LLANA"), Value(vars)), Value("ok"));
  EXPECT_FALSE(e->EsResultadoError());
  e->End();
}

// Each VAR.Vi is @V(i+1) + 1 and the last one is 1, so @V0 adds 29 ones to 1 and gives 30.
TEST(TEvaluadorFormulasLimits, ChainsOfUserVariablesWithinTheLimitResolve) {
  for (const bool plans : {true, false}) {
    auto e = NewEvaluator(plans);
    Hash vars;
    const int kChain = 30;
    for (int i = 0; i < kChain; ++i)
      vars.Set("VAR.V" + std::to_string(i), Value(i + 1 < kChain ? "@V" + std::to_string(i + 1) + " + 1" : "1"));
    EXPECT_EQ(e->Evaluar(Value("@V0"), Value(vars)), Value(kChain)) << plans;
    EXPECT_FALSE(e->EsResultadoError()) << e->GetLastError();
    e->End();
  }
}

// 100 detail records with IMPORTE 1..100, the cursor on the last one.
Value RuntimeOptions() {
  // TIPO is "A" on each tenth record and "B" on the rest.
  Array records;
  for (int i = 1; i <= 100; ++i) records.Add(test::H({{"IMPORTE", Value(i)}, {"TIPO", Value(i % 10 == 0 ? "A" : "B")}}));
  return test::H({{"aRegistrosDetalleRuntime", Value(records)}});
}

// Cursor 99 of 100 is the last record, whose previous record has IMPORTE 99.
TEST(TEvaluadorFormulasLimits, RuntimeFunctionsNestedInsideOneAnotherStayCheap) {
  const Value state = test::H({{"nIndiceRegistro", Value(99)},
                               {"nTotalRegistros", Value(100)},
                               {"hRegistroAnterior", test::H({{"IMPORTE", Value(99)}, {"TIPO", Value("B")}})}});
  const Value vars = test::H({{"IMPORTE", Value(100)}, {"TIPO", Value("A")}, {"A", Value("x")}});
  const std::vector<Case> cases = {
      // LASTPAGEBY resolves its argument once: 24 levels take linear time.
      {"24 LASTPAGEBY", Nested("LASTPAGEBY", 24, "A"), Value(true), false},
      {"24 TOTALPAGESBY", Nested("TOTALPAGESBY", 24, "A"), Value(1), false},
      // SUM and GROUPCHANGED may stand inside one another once.
      {"SUM of SUM", "SUM(SUM(IMPORTE))", Value(505000), false},
      {"groups counted", "SUM(IIF(GROUPCHANGED(TIPO), 1, 0))", Value(10), false},
      {"16 SUM", Nested("SUM", 16, "IMPORTE"), Value("[Funcion anidada en exceso: SUM]"), true},
      {"16 GROUPCHANGED", Nested("GROUPCHANGED", 16, "TIPO"), Value("[Funcion anidada en exceso: GROUPCHANGED]"),
       true},
      {"SUM in GROUPCHANGED in SUM", "SUM(GROUPCHANGED(SUM(IMPORTE)))", Value("[Funcion anidada en exceso: SUM]"),
       true},
  };
  for (const bool plans : {true, false}) {
    auto e = NewEvaluator(plans, RuntimeOptions());
    e->SetEstadoEjecucion(state);
    for (const Case& c : cases) {
      const Value got = e->Evaluar(Value(c.formula), vars);
      EXPECT_EQ(got, c.expected) << c.label << (plans ? " (compiled)" : " (interpreted)");
      EXPECT_EQ(e->EsResultadoError(), c.error) << c.label << ": " << e->GetLastError();
    }
    e->End();
  }
}

// With the cap at 500, 1200 distinct formulas fill the caches. Both caches must stay within the
// cap while a plan held by the caller keeps working.
TEST(TEvaluadorFormulasLimits, PlanCachesStartOverWhenFull) {
  auto e = NewEvaluator(true);
  e->nMaxEntradasCache = 500;
  const Value held = e->CompileFormulaPlan(Value("IIF(A == 1, 'uno', B)"));
  ASSERT_TRUE(held.IsHash());
  const std::size_t kFormulas = 1200;
  for (std::size_t i = 0; i < kFormulas; ++i) {
    const std::string formula = "CAMPO" + std::to_string(i) + " + 'x'";
    // The unknown field evaluates to an inline error text, which is then joined with 'x'.
    ASSERT_EQ(e->Evaluar(Value(formula), Value()), Value("[Variable no encontrada: CAMPO" + std::to_string(i) + "]x"));
  }
  EXPECT_LE(e->hExecutablePlanCache.Len(), e->nMaxEntradasCache);
  EXPECT_LE(e->hFormulaPlanCache.Len(), e->nMaxEntradasCache);
  // A plan held across the emptying still evaluates, and formulas compile again.
  EXPECT_EQ(e->EvaluateFormulaPlan(held, test::H({{"A", Value(1)}})), Value("uno"));
  EXPECT_TRUE(e->CompileFormulaPlan(Value("IIF(A == 1, 'uno', B)")).IsHash());

  // Long texts count by their bytes.
  e->nMaxBytesClavesCache = 100000;
  const std::string padding(10000, 'x');
  for (int i = 0; i < 40; ++i) e->Evaluar(Value("'" + padding + std::to_string(i) + "'"), Value());
  for (const Hash* cache : {&e->hFormulaPlanCache, &e->hExecutablePlanCache}) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : *cache) bytes += key.size();
    EXPECT_LE(bytes, e->nMaxBytesClavesCache);
  }
  e->End();
}

// kMaxPlanesTransform + 10 distinct pictures overflow the TRANSFORM cache. Afterwards the cache is
// within its cap, and an @E picture still formats 1234.5 as "1.234,50".
TEST(TEvaluadorFormulasLimits, TransformPictureCacheStartsOverWhenFull) {
  auto library = TFuncFormulas::New();
  library->Create();
  for (std::size_t i = 0; i < TFuncFormulas::kMaxPlanesTransform + 10; ++i) {
    Array args;
    args.Add(Value(7));
    args.Add(Value(std::string(1 + i % 5, '9') + "." + std::to_string(i)));
    library->Ejecutar("TRANSFORM", args);
  }
  EXPECT_LE(library->hTransformPlanCache.Len(), TFuncFormulas::kMaxPlanesTransform);
  Array args;
  args.Add(Value::Num(1234.5, 2));
  args.Add(Value("@E 9,999.99"));
  EXPECT_EQ(library->Ejecutar("TRANSFORM", args), Value("1.234,50"));
  library->End();
}

}  // namespace
}  // namespace zr
