/*
 * Tests the formula evaluator end to end: formulas run against a variable hash, and each result is
 * checked as a kind code plus text, together with the last error the evaluator keeps.
 * RecordingLibrary stands in for the function library, so the tests see which names and evaluated
 * arguments reach it and in what order. The test peer reaches private parsing and value helpers
 * directly, so planning, parenthesis stripping, operator splitting and loose hash lookups are
 * checked apart from evaluation. Fixture tests create the library first, pass it to New, call
 * Create before any evaluation and End on teardown.
 */
#include "engine/formulas/TEvaluadorFormulas.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/values/TextForms.h"

namespace zr {

// Reaches the evaluator's internal syntax operations.
class TEvaluadorFormulasTestPeer {
 public:
  // PlanFormula stores each plan in hFormulaPlanCache keyed by the exact text, which PlanTable
  // checks by re-planning a seen text and comparing the cache size.
  static Hash Plan(TEvaluadorFormulas& e, const std::string& t) { return e.PlanFormula(t); }
  static std::string Strip(const std::string& t) {
    return TEvaluadorFormulas::QuitarParentesisExternos(t);
  }
  static bool Numeric(const Value& v) { return TEvaluadorFormulas::EsNumerico(v); }
  static bool Name(const std::string& t) { return TEvaluadorFormulas::IsIdentifier(t); }
  static bool Literal(const std::string& t) { return TEvaluadorFormulas::EsLiteralTextoCompleto(t); }
  static Value Get(const Value& h, const std::string& k) { return TEvaluadorFormulas::HashGet(h, k); }
  // Builds the expected execution state the same way SetEstadoEjecucion should: defaults first,
  // then the given keys, so ConstantsAndLifeCycle can compare the two with Identical.
  static Hash DefaultStateMergedWith(const Hash& state) {
    return TEvaluadorFormulas::HashMerge(Value(TEvaluadorFormulas::EstadoEjecucionPorDefecto()),
                                         Value(state));
  }
  static Hash MergeVariables(const Value& a, const Value& b) {
    return TEvaluadorFormulas::HashMergeVariables(a, b);
  }
  // Each returned element is a two-item array of part text and the operator before it, with nil
  // for the first part.
  static Array Pairs(const std::string& t, const std::string& ops, bool sign) {
    return TEvaluadorFormulas::SepararPorOperadoresAritmeticos(t, ops, sign);
  }
  static const Hash& PlanCache(const TEvaluadorFormulas& e) { return e.hFormulaPlanCache; }
  static Number ReadBack(const Value& v) { return TEvaluadorFormulas::NumeroPorTexto(v); }
  static std::string Text(const Value& v) { return TEvaluadorFormulas::ValorAString(v); }
  static bool Truth(const Value& v) { return TEvaluadorFormulas::VerdadDeValor(v); }
  static Value Word(const std::string& t) { return TEvaluadorFormulas::ValorBooleanoCondicion(t); }
};

namespace {

using Peer = TEvaluadorFormulasTestPeer;

// Records every call and answers a few functions.
class RecordingLibrary : public TFuncFormulas {
 public:
  // Name and argument list of every Ejecutar call, in call order; EvaluationOrderAndShortCircuit
  // reads the first argument of each.
  std::vector<std::pair<std::string, Array>> calls;

  // Only UPPER with one text argument, JOIN3 with three arguments and BROKEN answer; any other
  // call returns nil. JOIN3('a', A, 'c') with A = 10 gives "a10c", numbers joined through
  // NumberTextTrim. BROKEN returns bracketed text, which the formula table shows the evaluator
  // taking as an error and storing as the last error.
  Value Ejecutar(const std::string& cNombre, const Array& aArgumentos) override {
    calls.emplace_back(cNombre, aArgumentos);
    if (cNombre == "UPPER" && aArgumentos.Len() == 1 && aArgumentos[0].IsText())
      return Value(Upper(aArgumentos[0].AsText()));
    if (cNombre == "JOIN3" && aArgumentos.Len() == 3) {
      std::string s;
      for (const Value& v : aArgumentos) s += v.IsText() ? v.AsText() : NumberTextTrim(v.AsNumber());
      return Value(s);
    }
    if (cNombre == "BROKEN") return Value("[Funcion Broken no valida]");
    return Value();
  }
  // Subtracts julian day numbers, so the two fixture dates nine days apart give N:9; any non-date
  // side returns nil.
  Value DateDifference(const Value& a, const Value& b) override {
    if (!a.IsDate() || !b.IsDate()) return Value();
    return Value(a.AsDate().julian - b.AsDate().julian);
  }
};

// Kind code and text form: numbers with their display decimals.
std::string Describe(const Value& v) {
  // One kind-code character, a colon, then the text: "N:3", "L:.T.", or "U:NIL" for nil through
  // GenericText. Numbers keep their display decimals, so Num(12.5, 2) + 1 reads "N:13.50", not
  // "N:13.5".
  std::string s(1, v.KindCode());
  s += ':';
  if (v.IsNumber()) return s + NumberTextTrim(v.AsNumber());
  if (v.IsText()) return s + v.AsText();
  if (v.IsLogical()) return s + (v.AsLogical() ? ".T." : ".F.");
  return s + GenericText(v);
}

// A plan part is either plain text or a pair [text, operator]; a nil operator prints as "nil" and
// anything else as "?".
std::string PartText(const Value& part) {
  if (part.IsText()) return part.AsText();
  if (const Array* pair = part.ArrayIf())
    return (*pair)[0].AsText() + "," + ((*pair)[1].IsText() ? (*pair)[1].AsText() : "nil");
  return "?";
}

// The plan as one line: tipo, then its texts.
std::string DescribePlan(const Hash& plan) {
  // Keys are printed in a fixed order and absent keys are skipped, e.g. "comparacion left=[a]
  // operator=[<] right=[b]"; an empty argument list prints as "argumentos=" with nothing after it.
  std::string s = plan.Get("tipo").AsText();
  for (const char* key : {"expresion", "left", "operator", "right", "funcion"})
    if (const Value* v = plan.Find(key)) s += " " + std::string(key) + "=[" + v->AsText() + "]";
  for (const char* key : {"partes", "argumentos"})
    if (const Value* v = plan.Find(key)) {
      s += " " + std::string(key) + "=";
      for (const Value& part : v->AsArray()) s += "[" + PartText(part) + "]";
    }
  return s;
}

class EvaluatorTest : public ::testing::Test {
 protected:
  // The library must exist before New so the evaluator uses it rather than its own. The variables
  // cover dotted names, a name with a blank in lower case, bracketed text that is not an error,
  // and VAR.TOTAL holding a formula to evaluate.
  void SetUp() override {
    library = std::make_shared<RecordingLibrary>();
    evaluator = TEvaluadorFormulas::New(Value(), library);
    evaluator->Create();
    vars.Set("A", Value(10));
    vars.Set("B", Value(3));
    vars.Set("NOMBRE", Value("Ana"));
    vars.Set("LINEAS.IMPORTE", Value::Num(12.5, 2));
    vars.Set("FECHA", Value(Date::FromYMD(2024, 3, 10)));
    vars.Set("FECHA2", Value(Date::FromYMD(2024, 3, 1)));
    vars.Set("CERO", Value(0));
    vars.Set("VACIO", Value(""));
    vars.Set("NADA", Value());
    vars.Set("CORCHETE", Value("[dato]"));
    vars.Set("mi campo", Value("con blanco"));
    vars.Set("VAR.TOTAL", Value("A + B"));
  }
  // End also ends the library and empties the constants, as ConstantsAndLifeCycle checks.
  void TearDown() override { evaluator->End(); }

  // Goes through Evaluar, which clears the last error first; EvaluarFormula does not, as
  // ErrorsPersistUntilReset shows.
  Value Eval(const std::string& formula) { return evaluator->Evaluar(Value(formula), Value(vars)); }

  std::shared_ptr<RecordingLibrary> library;
  std::shared_ptr<TEvaluadorFormulas> evaluator;
  Hash vars;
};

// ---------------------------------------------------------------- formulas

struct FormulaCase {
  const char* formula;
  // Kind code, colon and text, matched against Describe of the result.
  const char* expected;    // Describe() of the value
  const char* lastError;   // "" when none
};

TEST_F(EvaluatorTest, FormulaTable) {
  // The quotient is carried at its display decimals, so 1 / 3 gives 0.33 and times 3 gives 0.99,
  // and 10 / 3 == 3.33 holds. Division by zero yields 0 without error. A text side turns "+" into
  // concatenation of display texts, and a dangling "A +" yields A alone.
  const FormulaCase cases[] = {
      // plus: numbers add, anything else concatenates display texts
      {"1 + 2", "N:3", ""},
      {"1.5 + 1.5", "N:3", ""},
      {"'1' + 2", "C:12", ""},
      {"'a' + 1", "C:a1", ""},
      {"'n=' + NULL", "C:n=", ""},
      {"'a' + TRUE", "C:atrue", ""},
      {"A +", "C:10", ""},
      {"LINEAS.IMPORTE + 1", "N:13.50", ""},
      // minus, times, divide through text forms
      {"10 / 4", "N:2.50", ""},
      {"10 / 5", "N:2", ""},
      {"10 / 0", "N:0", ""},
      {"7 - 2 * 3", "N:1", ""},
      {"'12' - 2", "N:10", ""},
      {"1 / 3 * 3", "N:0.99", ""},
      {"8 / 2 * 2", "N:8", ""},
      {"5 - 3 + 1", "N:3", ""},
      {"-5 - 3", "N:-8", ""},
      {"A - -2", "N:12", ""},
      {"FECHA - FECHA2", "N:9", ""},
      {"FECHA - 1", "C:[Expresion no valida: 1]", "[Expresion no valida: 1]"},
      {"'x' * 2", "C:[Expresion no valida: 2]", "[Expresion no valida: 2]"},
      {"-A", "C:[Expresion no valida: -A]", "[Expresion no valida: -A]"},
      // comparisons
      {"5 == '5'", "L:.T.", ""},
      {"5 == 'x'", "L:.F.", ""},
      {"5 != 'x'", "L:.T.", ""},
      {"5 <> 'x'", "L:.T.", ""},
      {"'abc' == 'ab'", "L:.F.", ""},
      {"'abc' >= 'ab'", "L:.T.", ""},
      {"'abc' > 'ab'", "L:.F.", ""},
      {"'ab' < 'abc'", "L:.T.", ""},
      {"10 / 3 == 3.33", "L:.T.", ""},
      {"FECHA > FECHA2", "L:.T.", ""},
      {"NADA == NULL", "L:.T.", ""},
      {"NADA >= NULL", "L:.F.", ""},
      {"FALSE < TRUE", "L:.T.", ""},
      {"X == 5", "L:.F.", "[Variable no encontrada: X]"},
      {"A=>5", "L:.F.", "[Expresion no valida: A=]"},
      // atoms
      {"X", "C:[Variable no encontrada: X]", "[Variable no encontrada: X]"},
      {"1e5", "C:[Variable no encontrada: 1e5]", "[Variable no encontrada: 1e5]"},
      {"zr.color.pink", "C:[Constante ZR.Color no soportada: zr.color.pink]",
       "[Constante ZR.Color no soportada: zr.color.pink]"},
      {"zr.color.Red", "C:#ff0000", ""},
      {"CRLF", "C:\r\n", ""},
      {"Null", "U:NIL", ""},
      {"yes", "L:.T.", ""},
      {"a = b", "C:[Expresion no valida: a = b]", "[Expresion no valida: a = b]"},
      {"@NOMBRE", "C:[Expresion no valida: @NOMBRE]", "[Expresion no valida: @NOMBRE]"},
      {"'", "C:", ""},
      {"\"", "C:", ""},
      {"((A))", "N:10", ""},
      {"(a) + (b)", "N:13", ""},
      {"nombre", "C:Ana", ""},
      {"  MI CAMPO ", "C:con blanco", ""},
      {"CORCHETE", "C:[dato]", ""},
      {"1,5", "N:1", ""},
      {"12.50", "N:12.50", ""},
      {"-.5", "N:-0.5", ""},
      {"+3", "N:3", ""},
      {"", "C:", ""},
      {"()", "C:", ""},
      // literals
      {"'it''s'", "C:it's", ""},
      {"\"say \"\"hi\"\"\"", "C:say \"hi\"", ""},
      {"'a\\nb'", "C:a\nb", ""},
      {"'a\\'b'", "C:a'b", ""},
      {"'ab\\'", "C:ab\\", ""},
      {"'a' + 'b'", "C:ab", ""},
      // logic
      {"A > 5 .AND. B < 5", "L:.T.", ""},
      {"A > 50 .or. B == 3", "L:.T.", ""},
      {"NOT A > 5", "L:.F.", ""},
      {".not.A > 50", "L:.T.", ""},
      {"!A == 10", "L:.F.", ""},
      {"NOT A .AND. B", "L:.F.", ""},
      // IIF, IF, COND
      {"IIF(A > 5, 'big', 'small')", "C:big", ""},
      {"IF(A < 5, 'big', 'small')", "C:small", ""},
      {"cond(CERO, 1, 2)", "N:2", ""},
      {"IIF(1, 2)", "C:[Formula IIf no valida: IIF(1, 2)]", "[Formula IIf no valida: IIF(1, 2)]"},
      {"(IIF(X - 1, 'a', 'b'))", "C:[Formula IIf no valida: IIF(X - 1, 'a', 'b')]",
       "[Formula IIf no valida: IIF(X - 1, 'a', 'b')]"},
      // library calls
      {"UPPER(NOMBRE)", "C:ANA", ""},
      {"JOIN3('a', A, 'c')", "C:a10c", ""},
      {"BROKEN()", "C:[Funcion Broken no valida]", "[Funcion Broken no valida]"},
      // variables holding formulas
      {"@TOTAL", "N:13", ""},
      {"VAR.TOTAL", "N:13", ""},
      {"var.total", "C:A + B", ""},
  };
  // The resolved-variable cache is emptied per case so @TOTAL and similar are computed afresh.
  // EsResultadoError must be true exactly when an error text is expected.
  for (const FormulaCase& c : cases) {
    SCOPED_TRACE(c.formula);
    evaluator->ClearResolvedVariableCache();
    EXPECT_EQ(Describe(Eval(c.formula)), c.expected);
    EXPECT_EQ(evaluator->GetLastError(), c.lastError);
    EXPECT_EQ(evaluator->EsResultadoError(), *c.lastError != '\0');
  }
}

TEST_F(EvaluatorTest, FormulaGivenAsValueIsReadAsItsTextForm) {
  // A non-text formula is read through its text form: Num(2.5, 2) reads "2.50" and evaluates to
  // N:2.50, true evaluates to N:1, and false evaluates to empty text.
  EXPECT_EQ(Describe(evaluator->EvaluarFormula(Value::Num(2.5, 2), Value(vars))), "N:2.50");
  EXPECT_EQ(Describe(evaluator->EvaluarFormula(Value(true), Value(vars))), "N:1");
  EXPECT_EQ(Describe(evaluator->EvaluarFormula(Value(false), Value(vars))), "C:");
  // A non-hash map counts as empty.
  EXPECT_EQ(Describe(evaluator->EvaluarFormula(Value("A"), Value(5))),
            "C:[Variable no encontrada: A]");
  // ResolverTexto returns a logical result as the word "true"; EvaluarTexto turns nil into empty
  // text.
  EXPECT_EQ(evaluator->ResolverTexto(Value("A > 5"), Value(vars)), "true");
  EXPECT_EQ(evaluator->EvaluarTexto(Value("NADA"), Value(vars)), "");
}

TEST_F(EvaluatorTest, ErrorsPersistUntilReset) {
  EXPECT_EQ(Describe(evaluator->EvaluarFormula(Value("X"), Value(vars))),
            "C:[Variable no encontrada: X]");
  // A later success does not clear it; only Evaluar and ResetLastError do.
  evaluator->EvaluarFormula(Value("1 + 1"), Value(vars));
  EXPECT_EQ(evaluator->GetLastError(), "[Variable no encontrada: X]");
  evaluator->ResetLastError();
  EXPECT_FALSE(evaluator->EsResultadoError());
  // A result that merely contains brackets, built by concatenation, sets no error.
  EXPECT_EQ(Describe(Eval("'[x]' + 1")), "C:[x]1");
  EXPECT_EQ(evaluator->GetLastError(), "");
}

TEST_F(EvaluatorTest, WithoutLibraryCallsFail) {
  // New without a library and without Create still evaluates, but every function call ends in a
  // not-implemented error.
  auto bare = TEvaluadorFormulas::New();
  EXPECT_EQ(Describe(bare->Evaluar(Value("UPPER('a')"), Value())),
            "C:[Funcion no implementada: UPPER]");
  EXPECT_EQ(bare->GetLastError(), "[Funcion no implementada: UPPER]");
  bare->End();
}

// ---------------------------------------------------------------- library names

TEST_F(EvaluatorTest, LibraryReceivesNormalisedNamesAndEvaluatedArguments) {
  // The names Mid$, DATE$, atrim, FSTR and Str$ reach the library under the names shown on the
  // right of each pair. A blank before the parenthesis is allowed, a trailing empty argument
  // becomes empty text, ";" separates like ",", and separators inside quotes stay in the argument.
  const std::pair<const char*, const char*> cases[] = {
      {"Mid$(NOMBRE, 2, 1)", "SUBSTR(C:Ana|N:2|N:1)"},
      {"SUBSTR('abc', 2)", "SUBSTR(C:abc|N:2)"},
      {"DATE$()", "DTOC()"},
      {"Date()", "DATE()"},
      {"atrim(' x ')", "ALLTRIM(C: x )"},
      {"FSTR(A, '999')", "TRANSFORM(N:10|C:999)"},
      {"Str$(1)", "STR(N:1)"},
      {"ABS (B)", "ABS(N:3)"},
      {"F(a,)", "F(N:10|C:)"},
      {"F(a;b)", "F(N:10|N:3)"},
      {"F( )", "F()"},
      {"F('a,b', 'c;d')", "F(C:a,b|C:c;d)"},
  };
  for (const auto& [formula, expected] : cases) {
    SCOPED_TRACE(formula);
    library->calls.clear();
    Eval(formula);
    // Exactly one call, so evaluating arguments such as NOMBRE or A never reaches the library
    // itself.
    ASSERT_EQ(library->calls.size(), 1u);
    std::string call = library->calls[0].first + "(";
    for (std::size_t i = 0; i < library->calls[0].second.Len(); ++i)
      call += (i ? "|" : "") + Describe(library->calls[0].second[i]);
    EXPECT_EQ(call + ")", expected);
  }
}

// A < 5 is false, so UPPER('x') is never called; A > 5 is true, so UPPER('y') is never called;
// only UPPER('a') of the IIF runs; "+" calls left then right. That leaves the sequence a, l, r.
TEST_F(EvaluatorTest, EvaluationOrderAndShortCircuit) {
  // .AND. stops at the first false part, IIF evaluates one branch only.
  Eval("A < 5 .AND. UPPER('x') == 'X'");
  Eval("A > 5 .OR. UPPER('y') == 'Y'");
  Eval("IIF(A > 5, UPPER('a'), UPPER('b'))");
  Eval("UPPER('l') + UPPER('r')");
  std::vector<std::string> seen;
  for (const auto& call : library->calls) seen.push_back(call.second[0].AsText());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "l", "r"}));
}

// ---------------------------------------------------------------- conditions

TEST_F(EvaluatorTest, ConditionTable) {
  struct Case {
    Value condition;
    bool visible;
    const char* motivo;
  };
  // Each W_ variable holds its word as text; the entry starting with S followed by more bytes is
  // stored as W_SI, while the lone "S" stays W_S.
  Hash words = vars.Clone();
  for (const char* w : {"N", "S", "Y", "F", "NO", "0", "S\xC3\x8D", "yes", "abc"})
    words.Set(std::string("W_") + (w[0] == 'S' && w[1] ? "SI" : w), Value(w));
  // Blank, logical and nil conditions leave the item visible. "0", "no" and "F", as text or via a
  // variable, hide it, as do variables holding zero, empty text or nil. An unknown variable, or
  // one whose text is bracketed, gives "condicion no valida". Other words, numbers and dates count
  // as true.
  const Case cases[] = {
      {Value(""), true, ""},
      {Value("   "), true, ""},
      {Value(false), true, ""},
      {Value(true), true, ""},
      {Value(), true, ""},
      {Value("0"), false, "condicion falsa"},
      {Value(" no "), false, "condicion falsa"},
      {Value("F"), false, "condicion falsa"},
      {Value(".T."), true, ""},
      {Value("CERO"), false, "condicion falsa"},
      {Value("VACIO"), false, "condicion falsa"},
      {Value("NADA"), false, "condicion falsa"},
      {Value("X"), false, "condicion no valida"},
      {Value("CORCHETE"), false, "condicion no valida"},
      {Value("2"), true, ""},
      {Value("'abc'"), true, ""},
      {Value("W_N"), true, ""},
      {Value("W_S"), true, ""},
      {Value("W_Y"), true, ""},
      {Value("W_abc"), true, ""},
      {Value("W_F"), false, "condicion falsa"},
      {Value("W_NO"), false, "condicion falsa"},
      {Value("W_0"), false, "condicion falsa"},
      {Value("W_SI"), true, ""},
      {Value("W_yes"), true, ""},
      {Value("A > 5 .AND. B > 5"), false, "condicion falsa"},
      {Value("FECHA"), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.condition));
    // EvaluarCondicion returns a hash with lVisible and cMotivo; CumpleCondicion must agree with
    // lVisible for every case.
    Hash result = evaluator->EvaluarCondicion(c.condition, Value(words));
    EXPECT_EQ(result.Get("lVisible").AsLogical(), c.visible);
    EXPECT_EQ(result.Get("cMotivo").AsText(), c.motivo);
    EXPECT_EQ(evaluator->CumpleCondicion(c.condition, Value(words)), c.visible);
  }
}

// ---------------------------------------------------------------- VAR and SUM variables

TEST_F(EvaluatorTest, VariableChainIsCachedPerState) {
  // @A reaches VAR.A, whose "@B + 1" reaches VAR.B "2", giving 3.
  vars.Set("VAR.A", Value("@B + 1"));
  vars.Set("VAR.B", Value("2"));
  EXPECT_EQ(Describe(Eval("@A")), "N:3");
  // The cached value answers until the cache is emptied.
  vars.Set("VAR.A", Value("99"));
  EXPECT_EQ(Describe(Eval("@A")), "N:3");
  evaluator->ClearResolvedVariableCache();
  EXPECT_EQ(Describe(Eval("@A")), "N:99");
  vars.Set("VAR.A", Value("98"));
  evaluator->SetEstadoEjecucion(Value(Hash()));
  EXPECT_EQ(Describe(Eval("@A")), "N:98");
  vars.Set("VAR.A", Value("97"));
  evaluator->SetOpciones(Value(Hash()));
  // The at-sign finds VAR.A in any letter case; the cache keeps the name as written.
  EXPECT_EQ(Describe(Eval("@a")), "N:97");
  vars.Set("VAR.A", Value("96"));
  // Naming VAR.A directly evaluates its current text, while "@a" is still answered from the cache.
  EXPECT_EQ(Describe(Eval("VAR.A")), "N:96");
  EXPECT_EQ(Describe(Eval("@a")), "N:97");

  // SUM. variables are also reached through the at-sign, and a blank VAR. text gives empty text
  // without an error.
  vars.Set("SUM.T", Value("A * 2"));
  EXPECT_EQ(Describe(Eval("@T")), "N:20");
  vars.Set("VAR.VACIA", Value("   "));
  EXPECT_EQ(Describe(Eval("@VACIA")), "C:");
  EXPECT_EQ(evaluator->GetLastError(), "");
}

TEST_F(EvaluatorTest, CachedVariableKeepsItsError) {
  vars.Set("VAR.E", Value("X"));
  EXPECT_EQ(Describe(Eval("@E")), "C:[Variable no encontrada: X]");
  EXPECT_EQ(evaluator->GetLastError(), "[Variable no encontrada: X]");
  // A cache hit still reports the failure.
  EXPECT_EQ(Describe(Eval("@E")), "C:[Variable no encontrada: X]");
  EXPECT_EQ(evaluator->GetLastError(), "[Variable no encontrada: X]");
  // A good variable does not clear an error made before it.
  evaluator->ResetLastError();
  // Y is unknown and sets the last error, which the following successful @TOTAL leaves in place.
  evaluator->EvaluarFormula(Value("Y"), Value(vars));
  EXPECT_EQ(Describe(evaluator->EvaluarFormula(Value("@TOTAL"), Value(vars))), "N:13");
  EXPECT_EQ(evaluator->GetLastError(), "[Variable no encontrada: Y]");
}

TEST_F(EvaluatorTest, CircularReferences) {
  struct Case {
    const char* formulaOfA;
    bool detect;
    const char* expected;
  };
  // Without detection, a self-reference yields its own formula text as the value, concatenated as
  // usual; with detection, the bracketed circular-reference text takes its place. Either way the
  // last error stays empty. Through VAR.B the chain also yields the raw text.
  const Case cases[] = {
      {"@A", false, "C:@A"},
      {"@A", true, "C:[Referencia circular: VAR.A]"},
      {"@A + 'x'", false, "C:@A + 'x'x"},
      {"@A + 'x'", true, "C:[Referencia circular: VAR.A]x"},
      {" @B ", false, "C: @B "},  // VAR.B refers back to VAR.A
  };
  vars.Set("VAR.B", Value("@A"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formulaOfA);
    Hash options;
    options.Set("detectarCircularidad", Value(c.detect));
    // SetOpciones also empties the variable cache, so each case resolves VAR.A afresh.
    evaluator->SetOpciones(Value(options));
    vars.Set("VAR.A", Value(c.formulaOfA));
    EXPECT_EQ(Describe(Eval("@A")), c.expected);
    EXPECT_EQ(evaluator->GetLastError(), "");
  }
}

// ---------------------------------------------------------------- syntax

TEST_F(EvaluatorTest, PlanTable) {
  // "1e5" and "a = b" plan as plain arguments, not as a number or a comparison. "a=>b" splits at
  // ">" and leaves "a=" on the left. "+" is split before "-", and "-" before "*" and "/", which
  // run left to right. "NOT(x)" is a function call. "F(a) G(b)" becomes one call whose argument
  // runs to the last parenthesis.
  const std::pair<const char*, const char*> cases[] = {
      {"'it''s'", "literal"},
      {"\"a\"\"b\"", "literal"},
      {"1,000", "literal"},
      {"1e5", "argumento"},
      {"'a' + 'b'", "suma partes=['a']['b']"},
      {"(a) + (b)", "suma partes=[(a)][(b)]"},
      {"+a", "suma partes=[][a]"},
      {"NOT a .AND. b", "and partes=[NOT a][b]"},
      {"A.AND.B", "and partes=[A][B]"},
      {"a .AND.", "and partes=[a][]"},
      {"a .or. b .OR. c", "or partes=[a][b][c]"},
      {"NOT(x)", "funcion funcion=[NOT] argumentos=[x]"},
      {".not.x", "not expresion=[x]"},
      {"!a == b", "not expresion=[a == b]"},
      {"! VAR.X", "not expresion=[VAR.X]"},
      {"NOT  VAR.X", "not expresion=[VAR.X]"},
      {"a < b < c", "comparacion left=[a] operator=[<] right=[b < c]"},
      {"a = b", "argumento"},
      {"a<>b", "comparacion left=[a] operator=[<>] right=[b]"},
      {"a=>b", "comparacion left=[a=] operator=[>] right=[b]"},
      {"'a>b' + c", "suma partes=['a>b'][c]"},
      {"F(a > b)", "funcion funcion=[F] argumentos=[a > b]"},
      {"2 * 3 - 4", "aritmetica partes=[2 * 3,nil][4,-]"},
      {"5 - 3 + 1", "suma partes=[5 - 3][1]"},
      {"8 / 2 * 2", "aritmetica partes=[8,nil][2,/][2,*]"},
      {"a - b - c", "aritmetica partes=[a,nil][b,-][c,-]"},
      {"-5 - 3", "aritmetica partes=[-5,nil][3,-]"},
      {"a - -b", "aritmetica partes=[a,nil][-b,-]"},
      {"a*-5", "aritmetica partes=[a*,nil][5,-]"},  // "-" binds looser than "*"
      {"a -", "argumento"},
      {"SUBSTR(x, 1, 3)", "funcion funcion=[SUBSTR] argumentos=[x][1][3]"},
      {"F()", "funcion funcion=[F] argumentos="},
      {"F( )", "funcion funcion=[F] argumentos="},
      {"F(a,)", "funcion funcion=[F] argumentos=[a][]"},
      {"F(a,,b)", "funcion funcion=[F] argumentos=[a][][b]"},
      {"F(a;b)", "funcion funcion=[F] argumentos=[a][b]"},
      {"F('a,b', 'c;d')", "funcion funcion=[F] argumentos=['a,b']['c;d']"},
      {"F(a) G(b)", "funcion funcion=[F] argumentos=[a) G(b]"},
      {"Mid$(x, 2, 1)", "funcion funcion=[SUBSTR] argumentos=[x][2][1]"},
      {"DATE$()", "funcion funcion=[DTOC] argumentos="},
      {"Date()", "funcion funcion=[DATE] argumentos="},
      {"Str$(1)", "funcion funcion=[STR] argumentos=[1]"},
      {"ABS (x)", "funcion funcion=[ABS] argumentos=[x]"},
      {"(x)", "argumento"},
      {"'open + x", "argumento"},
      {"a)) + (b", "suma partes=[a))][(b]"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DescribePlan(Peer::Plan(*evaluator, text)), expected);
  }
  // Planned once per exact text.
  const std::size_t cached = Peer::PlanCache(*evaluator).Len();
  Peer::Plan(*evaluator, "a < b < c");
  EXPECT_EQ(Peer::PlanCache(*evaluator).Len(), cached);
}

TEST(EvaluatorSyntaxTest, EnclosingParentheses) {
  // Only a single outer pair enclosing the whole text is removed, repeatedly and with inner blanks
  // trimmed; quoted parentheses do not count, and unbalanced texts come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"((a + b))", "a + b"}, {"(a) + (b)", "(a) + (b)"}, {"()", ""},
      {"( (a) )", "a"},       {"(a))", "(a))"},           {"((a)", "((a)"},
      {"('(')", "'('"},       {"(')')", "')'"},           {"(", "("},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Peer::Strip(text), expected) << text;
}

TEST(EvaluatorSyntaxTest, ArithmeticPairs) {
  struct Case {
    const char* text;
    const char* operators;
    bool sign;
    const char* expected;
  };
  // A sign right after an operator stays with its operand, as in [-5,*]. A trailing empty part is
  // dropped, and a leading "- a" stays in the first part.
  const Case cases[] = {
      {"a*-5", "*/", false, "[a,nil][-5,*]"},
      {"-a", "-", true, ""},
      {"a - ", "-", true, "[a,nil]"},
      {"- a - b", "-", true, "[- a,nil][b,-]"},
      {"a - (b - c)", "-", true, "[a,nil][(b - c),-]"},
      {"'a-b' - c", "-", true, "['a-b',nil][c,-]"},
      {"a -- b", "-", false, "[a,nil][b,-]"},
  };
  for (const Case& c : cases) {
    std::string got;
    for (const Value& pair : Peer::Pairs(c.text, c.operators, c.sign)) got += "[" + PartText(pair) + "]";
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(EvaluatorSyntaxTest, NumbersNamesAndLiterals) {
  // Numeric text is checked leniently: extra dots, a comma and surrounding blanks pass, while a
  // blank after the sign, an exponent or a lone sign fails. Number values pass and logicals do
  // not.
  for (const char* t : {"12", "-5", "+3", "1.2.3", "1,5", "-.5", "7.", " 12 "})
    EXPECT_TRUE(Peer::Numeric(Value(t))) << t;
  for (const char* t : {"+", "1-2", "- 5", "1e5", "", "."}) EXPECT_FALSE(Peer::Numeric(Value(t))) << t;
  EXPECT_TRUE(Peer::Numeric(Value(3)));
  EXPECT_FALSE(Peer::Numeric(Value(true)));

  // Names may contain dots, "$" and leading digits and may carry outer blanks; an inner blank, "@"
  // or a non-ASCII byte fails.
  for (const char* t : {"LINEAS.IMPORTE", "VAR.Total", "DATE$", "ZR.COLOR.RED", "123abc", " x "})
    EXPECT_TRUE(Peer::Name(t)) << t;
  for (const char* t : {"a b", "acci\xC3\xB3n", "@X", ""}) EXPECT_FALSE(Peer::Name(t)) << t;

  // The whole text must be one literal whose inner quotes are doubled; a backslash-escaped quote
  // does not end it.
  for (const char* t : {"'it''s'", "\"\"", "''''"}) EXPECT_TRUE(Peer::Literal(t)) << t;
  for (const char* t : {"'", "'a' + 'b'", "'a\\'b'", "'abc", "x'a'"})
    EXPECT_FALSE(Peer::Literal(t)) << t;
}

TEST(EvaluatorSyntaxTest, UnescapeLiteralBody) {
  struct Case {
    const char* body;
    const char* quote;
    const char* expected;
  };
  // Backslash escapes turn n, t and r into control characters, drop the backslash before any other
  // character, and keep a lone trailing backslash. A doubled quote collapses only for the quote
  // given, so "a''b" inside double quotes stays as it is.
  const Case cases[] = {
      {"a\\nb", "'", "a\nb"},     {"a\\'b", "'", "a'b"},       {"ab\\", "'", "ab\\"},
      {"it''s", "'", "it's"},     {"a''b", "\"", "a''b"},      {"x\"\"y", "\"", "x\"y"},
      {"\\\\", "'", "\\"},        {"\\t\\r\\q", "'", "\t\rq"}, {"''''", "'", "''"},
      {"", "'", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZRBRIUNESCAPEFORMULALITERAL(c.body, c.quote), c.expected) << c.body;
}

TEST(EvaluatorValuesTest, LooseLookupsAndMerges) {
  // HashGet matches keys ignoring letter case and outer blanks, and answers nil for a missing key
  // or a non-hash.
  Hash h;
  h.Set(" Lineas.Importe ", Value(1));
  h.Set("X", Value(2));
  EXPECT_EQ(Describe(Peer::Get(Value(h), "LINEAS.IMPORTE")), "N:1");
  EXPECT_EQ(Describe(Peer::Get(Value(h), "x")), "N:2");
  EXPECT_EQ(Describe(Peer::Get(Value(h), "Y")), "U:NIL");
  EXPECT_EQ(Describe(Peer::Get(Value(3), "X")), "U:NIL");

  Hash overlay;
  overlay.Set("lineas.importe", Value(7));
  // The overlay key replaces the loosely matching key, and its own spelling ends up after X, so
  // two keys remain.
  Hash merged = Peer::MergeVariables(Value(h), Value(overlay));
  ASSERT_EQ(merged.Len(), 2u);
  EXPECT_EQ(merged.KeyAt(0), "X");
  EXPECT_EQ(merged.KeyAt(1), "lineas.importe");
}

// Numbers are read back through their text forms without writing the text,
// and their truth is judged without it: both must agree with the text round
// trip for every value, ties, huge, tiny and non-finite values included.
TEST(EvaluatorValuesTest, NumbersReadBackAsTheirTextFormsDo) {
  // Fixed seeds keep every run on the same values, so a failure can be replayed.
  std::mt19937_64 random(20241214);
  std::uniform_int_distribution<int> decimalsOf(-3, 25);
  std::uniform_int_distribution<int> shift(0, 12);
  std::uniform_int_distribution<long long> mantissa(-2000000000LL, 2000000000LL);
  // The cases cover plain decimals, exact halves for rounding ties, arbitrary bit patterns, large
  // multiples, binary fractions and repeating sevenths.
  auto next = [&](int k) -> double {
    switch (k % 6) {
      case 0: return static_cast<double>(mantissa(random)) / std::pow(10.0, shift(random));
      case 1: return (static_cast<double>(mantissa(random)) + 0.5) / std::pow(10.0, shift(random));
      case 2: {  // any bit pattern: subnormals, huge values, infinities and NaNs
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
      }
      case 3: return static_cast<double>(mantissa(random)) * std::pow(10.0, shift(random) + 8);
      case 4: return std::ldexp(static_cast<double>(mantissa(random)), -shift(random) * 4);
      default: return static_cast<double>(mantissa(random) % 3) / 7.0;
    }
  };
  std::vector<Value> values;
  for (int k = 0; k < 120000; ++k) {
    int decimals = decimalsOf(random);
    // About every 997th value gets an extreme decimals count to test clamping.
    if (k % 997 == 0) decimals = k % 2 ? 9999 : 100000;
    values.push_back(Value::Num(next(k), decimals));
  }
  for (const double special : {0.0, -0.0, 0.5, -0.5, 0.3, -0.3, 1.0, 2.675, 1.005, 1e22, 9.2e18, -1e300})
    for (const int decimals : {-1, 0, 2, 3})
      values.push_back(Value::Num(special, decimals));

  // to_chars prints the shortest text that reads back to the same double, so failure messages show
  // the exact value.
  auto raw = [](double d) {  // every digit of the double
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
  };
  for (const Value& v : values) {
    // Whole numbers take the 20-wide form without decimals, others their own decimals.
    const double d = v.Num();
    // For example, 3.0 with 2 decimals takes WholeNumberText, while 2.5 with 2 decimals takes
    // NumberTextTrim.
    const std::string text =
        std::isfinite(d) && d == std::trunc(d) ? WholeNumberText(d) : NumberTextTrim(v.AsNumber());
    ASSERT_EQ(Peer::Text(v), text) << raw(d) << " with " << v.Decimals() << " decimals";
    const Number expected = TextToNumber(text);
    const Number got = Peer::ReadBack(v);
    // The sign bit is compared as well, so -0 and 0 must not be confused.
    ASSERT_TRUE(got.value == expected.value && std::signbit(got.value) == std::signbit(expected.value) &&
                got.decimals == expected.decimals)
        << raw(v.Num()) << " with " << v.Decimals() << " decimals: text " << text << ", got "
        << raw(got.value) << " with " << got.decimals;

    const Value word = Peer::Word(text);
    // When the text reads as a truth word its truth must match; otherwise the value is true
    // exactly when it is not empty.
    ASSERT_EQ(Peer::Truth(v), word.IsLogical() ? word.AsLogical() : !IsEmptyValue(v))
        << raw(v.Num()) << " with " << v.Decimals() << " decimals: text " << text;
  }
}

TEST(EvaluatorValuesTest, ConstantsAndLifeCycle) {
  // The colour table has 16 entries in key order.
  Hash colours = ZRCOLORCONSTANTS();
  ASSERT_EQ(colours.Len(), 16u);
  EXPECT_EQ(colours.KeyAt(0), "ZR.COLOR.ALICEBLUE");
  EXPECT_EQ(colours.KeyAt(15), "ZR.COLOR.YELLOW");
  EXPECT_EQ(colours.Get("ZR.COLOR.DARKGREY").AsText(), "#a9a9a9");

  Hash options;
  // New fills constants and default state but does not create; Create returns the same object and
  // supplies a library when none was given.
  auto evaluator = TEvaluadorFormulas::New(Value(options));
  EXPECT_FALSE(evaluator->lCreated);
  EXPECT_EQ(evaluator->hConstantes.Len(), 20u);
  EXPECT_EQ(evaluator->hEstadoEjecucion.Len(), 9u);
  ASSERT_EQ(evaluator->Create(), evaluator.get());
  EXPECT_TRUE(evaluator->lCreated);
  ASSERT_NE(evaluator->oFuncFormulas, nullptr);
  // The options hash is installed itself, so later changes are seen.
  evaluator->SetOpciones(Value(options));
  options.Set("detectarCircularidad", Value(true));
  EXPECT_TRUE(evaluator->hOpciones.Has("detectarCircularidad"));

  // The given state's known key keeps its default position, at index 0, and the unknown "extra" is
  // appended, giving ten keys.
  Hash state;
  state.Set("nPaginaActual", Value(4));
  state.Set("extra", Value(1));
  evaluator->SetEstadoEjecucion(Value(state));
  EXPECT_EQ(evaluator->hEstadoEjecucion.KeyAt(0), "nPaginaActual");
  EXPECT_EQ(evaluator->hEstadoEjecucion.Get("nPaginaActual").Num(), 4);
  EXPECT_EQ(evaluator->hEstadoEjecucion.Len(), 10u);
  EXPECT_EQ(evaluator->hEstadoEjecucion.KeyAt(9), "extra");
  // Container defaults are fresh for every state, never shared between them.
  Hash first = evaluator->hEstadoEjecucion.Get("hRegistroAnterior").AsHash();
  evaluator->SetEstadoEjecucion(Value(state));
  EXPECT_FALSE(first.SameAs(evaluator->hEstadoEjecucion.Get("hRegistroAnterior").AsHash()));
  EXPECT_TRUE(Identical(Value(evaluator->hEstadoEjecucion),
                        Value(TEvaluadorFormulasTestPeer::DefaultStateMergedWith(state))));

  // End also ends the library the evaluator held and releases its own reference.
  auto library = evaluator->oFuncFormulas;
  evaluator->End();
  EXPECT_FALSE(evaluator->lCreated);
  EXPECT_EQ(evaluator->oFuncFormulas, nullptr);
  EXPECT_FALSE(library->lCreated);
  EXPECT_TRUE(evaluator->hConstantes.Empty());
}

// ---------------------------------------------------------------- robustness

TEST_F(EvaluatorTest, RandomFormulasEvaluateWithoutCrashOrHang) {
  static const char* const kTokens[] = {
      " ",   "+",  "-",  "*",  "/",  "=",   "==",  "<",     ">",     "!",     "<>",   ".",
      ",",   ";",  "(",  ")",  "'",  "\"",  "\\",  "@",     "$",     "0",     "1",    "5",
      "12",  "A",  "B",  "X",  "NOMBRE", "FECHA", "VAR.", "SUM.", ".AND.", ".OR.", "NOT ",
      ".NOT.", "IIF(", "UPPER(", "Mid$(", "ZR.COLOR.RED", "CRLF", "TRUE", "NULL"};
  // VAR.A and VAR.B refer to each other and SUM.S to itself, so random formulas using them run
  // into circular chains.
  vars.Set("VAR.A", Value("@B + 1"));
  vars.Set("VAR.B", Value("@A * 2"));
  vars.Set("SUM.S", Value("IIF(@A > 1, @S, 0)"));
  std::mt19937 rng(20240310);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kTokens) - 1);
  for (int i = 0; i < 10000; ++i) {
    std::string formula;
    for (int n = length(rng); n > 0; --n) formula += kTokens[pick(rng)];
    evaluator->ClearResolvedVariableCache();
    Value v = Eval(formula);
    (void)evaluator->CumpleCondicion(Value(formula), Value(vars));
    // The set of variables being resolved must be empty after each evaluation, including ones that
    // fail or recurse.
    EXPECT_TRUE(evaluator->hVariablesResolviendo.Empty()) << formula;
    (void)v;
  }
}

}  // namespace
}  // namespace zr
