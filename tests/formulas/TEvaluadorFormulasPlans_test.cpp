// Executable plans: which formulas compile and to what shape, that the
// compiled path agrees with the interpretive one (except where plans judge
// truth differently on purpose), the caches, and the simple accumulator plans.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {
namespace {

// Answers UPPER and COUNTER (which counts its calls), fails on BROKEN.
class SmallLibrary : public TFuncFormulas {
 public:
  int counter = 0;
  // Dispatches on the name alone. UPPER answers only a single text argument. ARGS reports how many
  // arguments arrived, so tests can see how empty slots are passed. BROKEN returns a bracketed
  // text that the evaluator records as its last error. Any other name or argument shape yields
  // nil.
  Value Ejecutar(const std::string& cNombre, const Array& aArgumentos) override {
    if (cNombre == "UPPER" && aArgumentos.Len() == 1 && aArgumentos[0].IsText())
      return Value(Upper(aArgumentos[0].AsText()));
    // Pre-increment, so the first call returns 1 and the returned value always equals the running
    // call count.
    if (cNombre == "COUNTER") return Value(++counter);
    if (cNombre == "ARGS") return Value(static_cast<int>(aArgumentos.Len()));
    if (cNombre == "BROKEN") return Value("[Funcion BROKEN no valida]");
    return Value();
  }
};

// One variable map that covers each kind of operand the comparisons depend on: numbers with and
// without decimals, text, empty text, nil, a logical, a bracketed error-like text, dotted record
// fields, a VAR. entry holding formula text, and a key containing a space.
Hash Vars() {
  Hash v;
  v.Set("A", Value(5));
  v.Set("B", Value::Num(2.5, 1));
  v.Set("TX", Value("abc"));
  v.Set("E", Value(""));
  v.Set("N", Value());
  v.Set("L", Value(true));
  // Plans count any text holding "[" as true, which is one of the places where the compiled and
  // interpretive paths are expected to differ.
  v.Set("ERR", Value("[x]"));
  v.Set("LINEAS.TIPO", Value("A"));
  v.Set("LINEAS.IMPORTE", Value::Num(10.5, 2));
  // Holds formula text rather than a value, so "VAR.TOTAL + 1" first resolves this entry as the
  // formula A + 1.
  v.Set("VAR.TOTAL", Value("A + 1"));
  // The space makes "mi campo" uncompilable as a variable name, so that text always goes down the
  // interpretive path.
  v.Set("mi campo", Value("blank key"));
  return v;
}

// Gives each test one evaluator with its own SmallLibrary. The plan switch is set right after
// Create and before any evaluation, so the whole lifetime runs on a single path. The destructor
// pairs Create with End.
struct Evaluator {
  explicit Evaluator(bool plans) : library(std::make_shared<SmallLibrary>()) {
    e = TEvaluadorFormulas::New(Value(), library);
    e->Create();
    e->lPlanesEjecutables = plans;
  }
  ~Evaluator() { e->End(); }
  std::shared_ptr<SmallLibrary> library;
  std::shared_ptr<TEvaluadorFormulas> e;
};

// Turns a plan into comparable text. The "nil" string marks a formula that did not compile.
std::string Shape(const Value& v) { return v.IsNil() ? "nil" : ExpressionText(v); }

// ---------------------------------------------------------------- compilation

TEST(PlansTest, CompilableFormulasAndTheirShapes) {
  struct Case {
    const char* formula;
    const char* shape;  // ExpressionText of the plan, "nil" when not compilable
  };
  // Worked examples from the table: "1,5" keeps only 1, "1e5" is read as a variable name, and a
  // dangling "A +" gets an empty text operand. page$() and Mid$ lose the dollar sign, and Mid$
  // becomes SUBSTR. SUM keeps its argument as raw text for the engine. NOT(x) becomes a function
  // node, while "NOT A" becomes a not node.
  const Case cases[] = {
      {"", R"({"tipo"=>"value", "valor"=>""})"},
      {"'x' + 1",
       R"({"tipo"=>"sum", "children"=>{{"tipo"=>"value", "valor"=>"x"}, {"tipo"=>"value", "valor"=>1}}})"},
      {"A +",
       R"({"tipo"=>"sum", "children"=>{{"tipo"=>"variable", "nombre"=>"A"}, {"tipo"=>"value", "valor"=>""}}})"},
      {"'x - y'", R"({"tipo"=>"value", "valor"=>"x - y"})"},
      {"-5", R"({"tipo"=>"value", "valor"=>-5})"},
      {"12.50", R"({"tipo"=>"value", "valor"=>12.50})"},
      {"1,5", R"({"tipo"=>"value", "valor"=>1})"},
      {"zr.color.Red", R"({"tipo"=>"value", "valor"=>"#ff0000"})"},
      {"yes", R"({"tipo"=>"value", "valor"=>.T.})"},
      {"NULL", R"({"tipo"=>"value", "valor"=>NIL})"},
      {"((LINEAS.X))", R"({"tipo"=>"variable", "nombre"=>"LINEAS.X"})"},
      {"1e5", R"({"tipo"=>"variable", "nombre"=>"1e5"})"},
      {"A == 'a'",
       R"({"tipo"=>"comparison", "left"=>{"tipo"=>"variable", "nombre"=>"A"}, "operator"=>"==", "right"=>{"tipo"=>"value", "valor"=>"a"}})"},
      {"NOT A .AND. B",
       R"({"tipo"=>"and", "children"=>{{"tipo"=>"not", "child"=>{"tipo"=>"variable", "nombre"=>"A"}}, {"tipo"=>"variable", "nombre"=>"B"}}})"},
      {"A .or. B",
       R"({"tipo"=>"or", "children"=>{{"tipo"=>"variable", "nombre"=>"A"}, {"tipo"=>"variable", "nombre"=>"B"}}})"},
      {"IIF(LINEAS.TIPO == 'A', LINEAS.IMPORTE, 0)",
       R"({"tipo"=>"if", "condition"=>{"tipo"=>"comparison", "left"=>{"tipo"=>"variable", "nombre"=>"LINEAS.TIPO"}, "operator"=>"==", "right"=>{"tipo"=>"value", "valor"=>"A"}}, "true"=>{"tipo"=>"variable", "nombre"=>"LINEAS.IMPORTE"}, "false"=>{"tipo"=>"value", "valor"=>0}})"},
      {"cond(, 1, 2)",
       R"({"tipo"=>"if", "condition"=>{"tipo"=>"value", "valor"=>""}, "true"=>{"tipo"=>"value", "valor"=>1}, "false"=>{"tipo"=>"value", "valor"=>2}})"},
      {"SUM(a - b)", R"({"tipo"=>"engine_function", "name"=>"SUM", "arguments"=>{"a - b"}})"},
      {"page$()", R"({"tipo"=>"engine_function", "name"=>"PAGE", "arguments"=>{}})"},
      {"Mid$(S, , 2)",
       R"({"tipo"=>"function", "name"=>"SUBSTR", "children"=>{{"tipo"=>"variable", "nombre"=>"S"}, {"tipo"=>"value", "valor"=>""}, {"tipo"=>"value", "valor"=>2}}})"},
      {"NOT(x)", R"({"tipo"=>"function", "name"=>"NOT", "children"=>{{"tipo"=>"variable", "nombre"=>"x"}}})"},
      // not compilable: arithmetic, parenthesised parts, "@", odd atoms, IIF arity
      {"a - b", "nil"},
      {"a * 2", "nil"},
      {"8 / 2", "nil"},
      {"ABS(a - b)", "nil"},
      {"(a + b) + c", "nil"},
      {"NOT (a .OR. b)", "nil"},
      {"@X", "nil"},
      {"'a\\'b'", "nil"},
      {"mi campo", "nil"},
      {"a = b", "nil"},
      {"IIF(1, 2)", "nil"},
      {"UPPER(@X)", "nil"},
  };
  // This test only compiles formulas and never evaluates them, so the variable map plays no part.
  Evaluator ev(true);
  for (const Case& c : cases)
    EXPECT_EQ(Shape(ev.e->CompileFormulaPlan(Value(c.formula))), c.shape) << c.formula;
}

TEST(PlansTest, EachDistinctTextIsBuiltOnceAndTheCachedHashIsHandedOut) {
  Evaluator ev(true);
  TEvaluadorFormulas& e = *ev.e;
  const Value first = e.CompileFormulaPlan(Value("IIF(LINEAS.TIPO == 'A', 1, 0)"));
  ASSERT_TRUE(first.IsHash());
  EXPECT_FALSE(e.CompileFormulaPlan(Value("a - b")).IsHash());
  // The failed compile is cached as well, which gives two entries: the plan and a false marker for
  // "a - b".
  ASSERT_EQ(e.hExecutablePlanCache.Len(), 2u);
  EXPECT_TRUE(Identical(e.hExecutablePlanCache.Get("a - b"), Value(false)));

  // A rebuild would plan its texts again; with the syntactic cache emptied, it
  // stays empty only if every variant below is served from the plan cache.
  e.hFormulaPlanCache.Clear();
  // Surrounding spaces and redundant outer parentheses are stripped before the cache lookup. Each
  // variant therefore gets back the very object built the first time (SameAs), not an equal copy.
  for (const char* variant : {"IIF(LINEAS.TIPO == 'A', 1, 0)", "  IIF(LINEAS.TIPO == 'A', 1, 0) ",
                              "((IIF(LINEAS.TIPO == 'A', 1, 0)))"}) {
    const Value again = e.CompileFormulaPlan(Value(variant));
    ASSERT_TRUE(again.IsHash()) << variant;
    EXPECT_TRUE(again.AsHash().SameAs(first.AsHash())) << variant;
  }
  // The cached false marker reaches callers as nil. " (a - b) " normalises to the same key, so
  // repeating the call adds no entry.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(e.CompileFormulaPlan(Value(" (a - b) ")).IsNil());
  EXPECT_EQ(e.hFormulaPlanCache.Len(), 0u);
  EXPECT_EQ(e.hExecutablePlanCache.Len(), 2u);

  // A key a caller adds to the plan stays in the cache and is ignored when evaluating.
  Hash shared = first.AsHash();
  shared.Set("_conditionKey", Value("k"));
  EXPECT_EQ(
      e.CompileFormulaPlan(Value("IIF(LINEAS.TIPO == 'A', 1, 0)")).AsHash().Get("_conditionKey").AsText(),
      "k");
  // first still carries _conditionKey. Vars has LINEAS.TIPO equal to "A", so the IIF takes its
  // true branch and returns 1.
  EXPECT_TRUE(Identical(e.EvaluateFormulaPlan(first, Value(Vars())), Value(1)));

  // Evaluation compiles through the same cache: many records and the ways of
  // writing one formula, one entry.
  const std::size_t before = e.hExecutablePlanCache.Len();
  const char* const writings[] = {"LINEAS.X + 1", "  LINEAS.X + 1 ", "(LINEAS.X + 1)",
                                  " ( (LINEAS.X + 1) ) "};
  // k % 4 cycles through each writing twice with a different record. The results k + 1 show that
  // the cached plan holds no record data.
  for (int k = 0; k < 8; ++k) {
    Hash record;
    record.Set("LINEAS.X", Value(k));
    EXPECT_TRUE(Identical(e.Evaluar(Value(writings[k % 4]), Value(record)), Value(k + 1))) << writings[k % 4];
  }
  // All four writings normalise to one text, so eight evaluations add exactly one plan.
  EXPECT_EQ(e.hExecutablePlanCache.Len(), before + 1);

  // The test switch: nothing compiled, nothing cached.
  Evaluator off(false);
  EXPECT_TRUE(off.e->CompileFormulaPlan(Value("A + 1")).IsNil());
  // The interpretive path still resolves A + 1 as 5 + 1.
  EXPECT_TRUE(Identical(off.e->Evaluar(Value("A + 1"), Value(Vars())), Value(6)));
  EXPECT_EQ(off.e->hExecutablePlanCache.Len(), 0u);
}

// VAR.C holds a formula that calls COUNTER. The library counter therefore shows how many times the
// variable was really re-evaluated, rather than served from the resolved-variable cache.
TEST(PlansTest, ResolvedVariablesAreEvaluatedOncePerState) {
  for (const bool plans : {true, false}) {
    Evaluator ev(plans);
    TEvaluadorFormulas& e = *ev.e;
    Hash vars;
    vars.Set("VAR.C", Value("COUNTER()"));
    EXPECT_TRUE(Identical(e.Evaluar(Value("VAR.C"), Value(vars)), Value(1)));
    // Within the same state, the cached value 1 is reused even when VAR.C sits inside another
    // formula.
    EXPECT_TRUE(Identical(e.Evaluar(Value("VAR.C + 0"), Value(vars)), Value(1)));
    // A new execution state empties the resolved-variable cache, so COUNTER runs again and returns
    // 2.
    e.SetEstadoEjecucion(Value(Hash()));
    EXPECT_TRUE(Identical(e.Evaluar(Value("VAR.C"), Value(vars)), Value(2)));
    // Setting options also empties it, giving 3.
    e.SetOpciones(Value(Hash()));
    EXPECT_TRUE(Identical(e.Evaluar(Value("VAR.C"), Value(vars)), Value(3)));
    e.ClearResolvedVariableCache();
    EXPECT_TRUE(Identical(e.Evaluar(Value("VAR.C"), Value(vars)), Value(4)));
    // Nothing changed since the explicit clear, so the value stays 4 and COUNTER is not called.
    EXPECT_TRUE(Identical(e.Evaluar(Value("VAR.C"), Value(vars)), Value(4)));
    // Both paths must share the same caching: four calls whether or not plans are on.
    EXPECT_EQ(ev.library->counter, 4) << "plans " << plans;
  }
}

// ---------------------------------------------------------------- compiled against interpreted

TEST(PlansTest, CompiledAndInterpretedPathsAgree) {
  const char* corpus[] = {
      "A + 1",
      "A + B",
      "B + B",
      "1.5 + 1.5",
      "10000000000000000000 + 0.5",
      "'1' + 2",
      "TX + A",
      "TRUE + 'x'",
      "'n=' + NULL",
      "A +",
      "A == 5",
      "A == '5'",
      "A != 'x'",
      "A > B",
      "TX >= 'ab'",
      "TX > 'ab'",
      "'ab' < TX",
      "N == NULL",
      "L .AND. A > 1",
      "A > 10 .OR. TX == 'abc'",
      "NOT L",
      ".not.L",
      "!A == 5",
      "L .AND. E",
      "TX .AND. A",
      "IIF(A > 1, 'big', 'small')",
      "IIF(LINEAS.TIPO == 'A', LINEAS.IMPORTE, 0)",
      "IIF(N, 1, 2)",
      "IIF(E, 1, 2)",
      "IIF(TX, 1, 2)",
      "IIF('NO', 1, 2)",
      "IIF(0, 1, 2)",
      "IF(L, A, B)",
      "UPPER(TX)",
      "UPPER(TX) + '!'",
      "ARGS(A, , B)",
      "BROKEN()",
      "UPPER(X)",
      "VAR.TOTAL + 1",
      "var.total",
      "zr.color.Red",
      "zr.color.pink",
      "CRLF",
      "NULL",
      "X",
      "X == 5",
      "lineas.importe",
      "mi campo",
      "'it''s'",
      "'a\\nb'",
      "PAGE()",
      "RECNO() + 1",
      "SUM(LINEAS.IMPORTE)",
      "IIF(1, 2)",
      "A - 1",
      "A * B",
      "(A + 1) + 1",
      "@TOTAL",
      "a = b",
      // the rows below are where the two paths judge truth differently (see the table next)
      "IIF(X, 'a', 'b')",
      "X .OR. A > 100",
      "NOT X",
      "A > 1 .AND.",
      "IIF(, 'y', 'n')",
      "IIF(ERR, 1, 2)",
  };
  // Plans count an error value (or any text holding "[") as true and an empty
  // operand as false; the interpretive path calls the first an invalid
  // condition and the second true.
  struct Difference {
    const char* formula;
    // The result expected from the plan path. interpreted holds the one expected with plans
    // switched off.
    Value compiled;
    Value interpreted;
  };
  const Difference differences[] = {
      {"IIF(X, 'a', 'b')", Value("a"), Value("[Formula IIf no valida: IIF(X, 'a', 'b')]")},
      {"X .OR. A > 100", Value(true), Value(false)},
      {"NOT X", Value(false), Value(true)},
      {"A > 1 .AND.", Value(false), Value(true)},
      {"IIF(, 'y', 'n')", Value("n"), Value("y")},
      {"IIF(ERR, 1, 2)", Value(1), Value("[Formula IIf no valida: IIF(ERR, 1, 2)]")},
  };

  Evaluator on(true);
  Evaluator off(false);
  const Hash vars = Vars();
  for (const char* formula : corpus) {
    const Value compiled = on.e->Evaluar(Value(formula), Value(vars));
    // Each evaluator keeps its own last error. It is read right after the call so that it belongs
    // to this formula.
    const std::string compiledError = on.e->GetLastError();
    const Value interpreted = off.e->Evaluar(Value(formula), Value(vars));
    const std::string interpretedError = off.e->GetLastError();

    const Difference* difference = nullptr;
    // A linear scan over the six differences. A formula missing from the table must agree exactly
    // on both paths.
    for (const Difference& d : differences)
      if (std::string(d.formula) == formula) difference = &d;
    if (difference) {
      EXPECT_TRUE(Identical(compiled, difference->compiled)) << formula << ": " << ExpressionText(compiled);
      EXPECT_TRUE(Identical(interpreted, difference->interpreted))
          << formula << ": " << ExpressionText(interpreted);
    } else {
      EXPECT_TRUE(Identical(compiled, interpreted))
          << formula << ": " << ExpressionText(compiled) << " vs " << ExpressionText(interpreted);
      // Errors are compared only for rows that agree. On differing rows one path may record an
      // invalid-condition error that the other never meets.
      EXPECT_EQ(compiledError, interpretedError) << formula;
    }
  }
  // An error met by the compiled path is still recorded.
  EXPECT_TRUE(Identical(on.e->Evaluar(Value("IIF(X, 'a', 'b')"), Value(vars)), Value("a")));
  // The plan treats the missing-variable error value as true, yet the lookup failure is still
  // recorded.
  EXPECT_EQ(on.e->GetLastError(), "[Variable no encontrada: X]");
  EXPECT_TRUE(Identical(on.e->Evaluar(Value("BROKEN()"), Value(vars)), Value("[Funcion BROKEN no valida]")));
  EXPECT_EQ(on.e->GetLastError(), "[Funcion BROKEN no valida]");
}

// Generated formulas whose operands never evaluate to an error value or an
// empty operand text, the only places where the paths are meant to differ.
// Non-compilable atoms ("-", "*", parentheses, "@") mix both paths in one formula.
std::string GeneratedFormula(std::mt19937& random, int depth) {
  // No atom evaluates to an error value or a missing operand, so every generated formula must
  // agree on both paths. "''" and E are empty texts, not missing operands.
  static const char* const atoms[] = {
      "A",      "B",       "TX",    "E",   "N",      "L",      "LINEAS.TIPO", "VAR.TOTAL",   "'abc'",
      "'A'",    "5",       "2.5",   "0",   "'5'",    ".T.",    "NO",          "''",          "NULL",
      "PAGE()", "RECNO()", "A - 1", "(B)", "@TOTAL", "SUM(A)", "'x - y'",     "ARGS(A, , B)"};
  // Unspaced "+" and "==" check that operators are found without surrounding blanks.
  static const char* const operators[] = {
      " + ", " == ", " != ", " < ", " >= ", " .AND. ", " .OR. ", "+", "=="};
  // Past depth 3 only atoms are chosen, which bounds the nesting. Below that, two of the six
  // choices are atoms, so most branches end early.
  switch (depth > 3 ? 0 : random() % 6) {
    case 0:
    case 1:
      return atoms[random() % std::size(atoms)];
    case 2:
      return GeneratedFormula(random, depth + 1) + operators[random() % std::size(operators)] +
             GeneratedFormula(random, depth + 1);
    case 3:
      // Both negation spellings are produced, and only "NOT " is followed by a space.
      return std::string(random() % 2 ? "NOT " : "!") + GeneratedFormula(random, depth + 1);
    case 4:
      return "IIF(" + GeneratedFormula(random, depth + 1) + ", " + GeneratedFormula(random, depth + 1) +
             ", " + GeneratedFormula(random, depth + 1) + ")";
    default:
      return "UPPER(" + GeneratedFormula(random, depth + 1) + ")";
  }
}

TEST(PlansTest, GeneratedFormulasAgreeOnBothPaths) {
  Evaluator on(true);
  Evaluator off(false);
  const Hash vars = Vars();
  // A fixed seed generates the same 3000 formulas on every run, so a reported failure can be
  // reproduced.
  std::mt19937 random(20240607);
  for (int k = 0; k < 3000; ++k) {
    const std::string formula = GeneratedFormula(random, 0);
    const Value compiled = on.e->Evaluar(Value(formula), Value(vars));
    const Value interpreted = off.e->Evaluar(Value(formula), Value(vars));
    // ASSERT stops at the first mismatch, so the message names the first formula on which the
    // paths disagree.
    ASSERT_TRUE(Identical(compiled, interpreted))
        << formula << ": " << ExpressionText(compiled) << " vs " << ExpressionText(interpreted);
    ASSERT_EQ(on.e->GetLastError(), off.e->GetLastError()) << formula;
  }
}

TEST(PlansTest, PlanEvaluationEdges) {
  Evaluator ev(true);
  TEvaluadorFormulas& e = *ev.e;
  // A plan that is not a hash evaluates to nil rather than raising an error.
  EXPECT_TRUE(e.EvaluateFormulaPlan(Value("A"), Value(Vars())).IsNil());
  Hash unknown;
  unknown.Set("tipo", Value("mystery"));
  // An unknown "tipo" also yields nil.
  EXPECT_TRUE(e.EvaluateFormulaPlan(Value(unknown), Value(Vars())).IsNil());
  // A non-hash map counts as empty.
  EXPECT_EQ(e.EvaluateFormulaPlan(e.CompileFormulaPlan(Value("A")), Value(3)).AsText(),
            "[Variable no encontrada: A]");
  // Without a library a function node gives the missing-function error.
  auto bare = TEvaluadorFormulas::New();
  // New() with no arguments has no function library. A function node then returns the
  // not-implemented error and records it as the last error.
  EXPECT_EQ(bare->Evaluar(Value("UPPER('a')"), Value()).AsText(), "[Funcion no implementada: UPPER]");
  EXPECT_EQ(bare->GetLastError(), "[Funcion no implementada: UPPER]");
  bare->End();
}

// ---------------------------------------------------------------- simple accumulator plans

TEST(PlansTest, SimpleAccumulatorPlans) {
  struct Case {
    const char* formula;
    const char* shape;
    bool falseIsZero;
  };
  // In the shapes, a pair starting with 1 carries a literal and a pair starting with 2 names a
  // record field. The first element lists the ANDed condition triples, followed by the true and
  // false values. Plain names, VAR. and sum. operands, .OR., function calls, bare conditions and
  // non-IIF formulas give nil. Only LINEAS.-prefixed fields appear in the accepted shapes.
  const Case cases[] = {
      {"IIF(LINEAS.TIPO == 'A', LINEAS.IMPORTE, 0)",
       R"({{{{2, "LINEAS.TIPO"}, "==", {1, "A"}}}, {2, "LINEAS.IMPORTE"}, {1, 0}})", true},
      {"IIF(LINEAS.TIPO == 'A' .AND. 5 <= LINEAS.N .AND. LINEAS.Z != 'x', 1, LINEAS.IMPORTE)",
       R"({{{{2, "LINEAS.TIPO"}, "==", {1, "A"}}, {{1, 5}, "<=", {2, "LINEAS.N"}}, {{2, "LINEAS.Z"}, "!=", {1, "x"}}}, {1, 1}, {2, "LINEAS.IMPORTE"}})",
       false},
      {"IIF(LINEAS.T == 'A', 1, 'x')", R"({{{{2, "LINEAS.T"}, "==", {1, "A"}}}, {1, 1}, {1, "x"}})", false},
      {"IIF(IMPORTE > 0, IMPORTE, 0)", "nil", false},
      {"IIF(VAR.X > 0, 1, 0)", "nil", false},
      {"IIF(sum.x > 0, 1, 0)", "nil", false},
      {"IIF(LINEAS.A > 0 .OR. LINEAS.B > 0, 1, 0)", "nil", false},
      {"IIF(LINEAS.A > 0, UPPER(LINEAS.B), 0)", "nil", false},
      {"IIF(LINEAS.A, 1, 0)", "nil", false},
      {"LINEAS.A == 1", "nil", false},
  };
  Evaluator ev(true);
  TEvaluadorFormulas& e = *ev.e;
  for (const Case& c : cases) {
    // The simple plan is derived from the general plan, so a formula must first compile there.
    const Value simple = e.CompileSimpleAccumulatorPlan(e.CompileFormulaPlan(Value(c.formula)));
    EXPECT_EQ(Shape(simple), c.shape) << c.formula;
    // True only in the first case, where the false branch is the literal 0.
    EXPECT_EQ(e.SimpleAccumulatorFalseIsZero(simple), c.falseIsZero) << c.formula;
  }

  const Value plan = e.CompileSimpleAccumulatorPlan(
      e.CompileFormulaPlan(Value("IIF(LINEAS.TIPO == 'A', LINEAS.IMPORTE, 0)")));
  Hash record;
  record.Set("LINEAS.TIPO", Value("A"));
  record.Set("lineas.importe", Value(7));  // found regardless of letter case
  EXPECT_TRUE(e.EvaluateSimpleAccumulatorCondition(plan, Value(record)));
  // The true branch reads the field and the false branch returns the literal 0.
  EXPECT_TRUE(Identical(e.EvaluateSimpleAccumulatorValue(plan, true, Value(record)), Value(7)));
  EXPECT_TRUE(Identical(e.EvaluateSimpleAccumulatorValue(plan, false, Value(record)), Value(0)));
  record.Set("LINEAS.TIPO", Value("B"));
  EXPECT_FALSE(e.EvaluateSimpleAccumulatorCondition(plan, Value(record)));

  // An absent field is nil: "==" fails, "!=" holds, and no error is recorded.
  e.ResetLastError();
  // With LINEAS.TIPO absent, nil == "A" fails, so the condition is false.
  EXPECT_FALSE(e.EvaluateSimpleAccumulatorCondition(plan, Value(Hash())));
  EXPECT_TRUE(e.EvaluateSimpleAccumulatorValue(plan, true, Value(Hash())).IsNil());
  const Value notEqual =
      e.CompileSimpleAccumulatorPlan(e.CompileFormulaPlan(Value("IIF(LINEAS.TIPO != 'A', 1, 0)")));
  // nil != "A" holds, so the negated comparison is true for an empty record.
  EXPECT_TRUE(e.EvaluateSimpleAccumulatorCondition(notEqual, Value(Hash())));
  EXPECT_EQ(e.GetLastError(), "");

  // Anything that is not a plan of three elements.
  Array two;
  two.Add(Value(Array()));
  two.Add(Value(Array()));
  for (const Value& bad : {Value(), Value("x"), Value(two)}) {
    EXPECT_FALSE(e.EvaluateSimpleAccumulatorCondition(bad, Value(record)));
    EXPECT_TRUE(e.EvaluateSimpleAccumulatorValue(bad, true, Value(record)).IsNil());
    // Rejected input reports false rather than assuming a zero false branch.
    EXPECT_FALSE(e.SimpleAccumulatorFalseIsZero(bad));
    EXPECT_TRUE(e.CompileSimpleAccumulatorPlan(bad).IsNil());
  }
}

}  // namespace
}  // namespace zr
