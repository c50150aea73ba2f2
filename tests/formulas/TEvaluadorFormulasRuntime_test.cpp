// Report-runtime functions, each case run through a compiled plan and
// through the interpretive path (executable plans switched off).
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {
namespace {

// Builds a Hash from literal pairs in the order given.
Hash H(std::initializer_list<std::pair<const char*, Value>> entries) {
  Hash h;
  for (const auto& [key, value] : entries) h.Set(key, value);
  return h;
}

Array A(std::initializer_list<Value> items) {
  Array a;
  for (const Value& v : items) a.Add(v);
  return a;
}

// Options go to New and the state goes to SetEstadoEjecucion after the plan switch is set. No
// library is passed, so only functions the engine answers itself can succeed.
std::shared_ptr<TEvaluadorFormulas> NewEvaluator(bool plans, const Hash& state, const Hash& options) {
  auto e = TEvaluadorFormulas::New(Value(options));
  e->Create();
  e->lPlanesEjecutables = plans;
  e->SetEstadoEjecucion(Value(state));
  return e;
}

// state feeds SetEstadoEjecucion, vars is the variable map passed to Evaluar, and options are
// given at construction, where the run's detail records and answers live.
struct Case {
  std::string formula;
  Hash state;
  Hash vars;
  Value expected;
  Hash options;
};

// Runs every case on both paths; a bare call must compile to an engine node.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (const bool plans : {true, false}) {
      auto e = NewEvaluator(plans, c.state, c.options);
      if (plans) {
        const Value plan = e->CompileFormulaPlan(Value(c.formula));
        // ASSERT ends this case's check when the formula fails to compile, since the following
        // line would read a missing hash.
        ASSERT_TRUE(plan.IsHash()) << c.formula;
        EXPECT_EQ(plan.AsHash().Get("tipo").AsText(), "engine_function") << c.formula;
      }
      // Each path gets a fresh evaluator, so no cached plan or resolved variable carries over
      // between paths or cases.
      const Value got = e->Evaluar(Value(c.formula), Value(c.vars));
      EXPECT_TRUE(Identical(got, c.expected))
          << c.formula << (plans ? " (compiled)" : " (interpreted)") << ": got " << ExpressionText(got)
          << ", expected " << ExpressionText(c.expected);
      e->End();
    }
  }
}

// With an empty state, pages default to 1 of 1 and the last page is true. Record counters are 0,
// and both first-record and last-record are false. Neighbours are nil, a group counts as changed,
// SUM with no argument is 0, and both ASKSTRING and PROJECTPATH give empty text.
TEST(RuntimeFunctionsTest, DefaultState) {
  RunCases({
      {"PAGE()", {}, {}, Value(1), {}},
      {"PAGES()", {}, {}, Value(1), {}},
      {"TotalPages$()", {}, {}, Value(1), {}},
      {"LASTPAGE()", {}, {}, Value(true), {}},
      {"RECNO()", {}, {}, Value(0), {}},
      {"RECCOUNT()", {}, {}, Value(0), {}},
      {"ISFIRSTRECORD()", {}, {}, Value(false), {}},
      {"ISLASTRECORD()", {}, {}, Value(false), {}},
      {"PREVIOUS(X)", {}, {}, Value(), {}},
      {"NEXT(X)", {}, {}, Value(), {}},
      {"GROUPCHANGED(X)", {}, {}, Value(true), {}},
      {"PAGEBY(X)", {}, {}, Value(1), {}},
      {"TOTALPAGESBY(X)", {}, {}, Value(1), {}},
      {"LASTPAGEBY(X)", {}, {}, Value(true), {}},
      {"SUM()", {}, {}, Value(0), {}},
      {"ASKSTRING('Cliente')", {}, {}, Value(""), {}},
      {"PROJECTPATH(.T.)", {}, {}, Value(""), {}},
  });
}

TEST(RuntimeFunctionsTest, PagesAndRecordCursor) {
  const Hash page3of5 = H({{"nPaginaActual", Value(3)}, {"nTotalPaginas", Value(5)}});
  const Hash page5of5 = H({{"nPaginaActual", Value(5)}, {"nTotalPaginas", Value(5)}});
  // With the page total not yet known, LASTPAGE follows the record cursor. Index 9 of 10 is the
  // final record, so the result is true on page 3, while index 8 on page 5 of 5 gives false.
  const Hash notFinal9 = H({{"nPaginaActual", Value(3)},
                            {"nTotalPaginas", Value(5)},
                            {"lTotalPaginasConocido", Value(false)},
                            {"nIndiceRegistro", Value(9)},
                            {"nTotalRegistros", Value(10)}});
  const Hash notFinal8 = H({{"nPaginaActual", Value(5)},
                            {"nTotalPaginas", Value(5)},
                            {"lTotalPaginasConocido", Value(false)},
                            {"nIndiceRegistro", Value(8)},
                            {"nTotalRegistros", Value(10)}});
  // lLastPageDisponible set to false forces LASTPAGE to false even on page 5 of 5.
  const Hash unavailable =
      H({{"nPaginaActual", Value(5)}, {"nTotalPaginas", Value(5)}, {"lLastPageDisponible", Value(false)}});
  // Worked edges: page 0 becomes 1, page 2.9 truncates to 2, and the text "7" is ignored, giving
  // 1. A negative page total becomes 1 and a negative record count becomes 0. RECNO is the index
  // plus one, so index 8 gives 9.
  RunCases({
      {"LASTPAGE()", page3of5, {}, Value(false), {}},
      {"PAGE()", page3of5, {}, Value(3), {}},
      {"TOTALPAGES()", page3of5, {}, Value(5), {}},
      {"LASTPAGE()", page5of5, {}, Value(true), {}},
      {"LASTPAGE()", notFinal9, {}, Value(true), {}},
      {"LASTPAGE()", notFinal8, {}, Value(false), {}},
      {"LASTPAGE()", unavailable, {}, Value(false), {}},
      {"PAGE()", H({{"nPaginaActual", Value(0)}}), {}, Value(1), {}},
      {"PAGE()", H({{"nPaginaActual", Value::Num(2.9, 1)}}), {}, Value(2), {}},
      {"PAGE()", H({{"nPaginaActual", Value("7")}}), {}, Value(1), {}},
      {"PAGES()", H({{"nTotalPaginas", Value(-3)}}), {}, Value(1), {}},
      {"RECNO()", notFinal8, {}, Value(9), {}},
      {"RECCOUNT()", notFinal8, {}, Value(10), {}},
      {"RECCOUNT()", H({{"nTotalRegistros", Value(-2)}}), {}, Value(0), {}},
      {"ISFIRSTRECORD()",
       H({{"nIndiceRegistro", Value(0)}, {"nTotalRegistros", Value(3)}}),
       {},
       Value(true),
       {}},
      {"ISFIRSTRECORD()", notFinal8, {}, Value(false), {}},
      {"ISLASTRECORD()", notFinal9, {}, Value(true), {}},
      {"ISLASTRECORD()", notFinal8, {}, Value(false), {}},
  });
}

TEST(RuntimeFunctionsTest, PagesByKey) {
  // In these cases a key's list counts as its distinct positive pages in order. {3,1,3,0,2} gives
  // 1, 2, 3, so current page 2 is the 2nd of 3 and not the last. The list may also sit under
  // aPaginas.
  const Hash listed =
      H({{"nPaginaActual", Value(2)},
         {"hPaginacionPorClave", Value(H({{"A", Value(A({Value(3), Value(1), Value(3), Value(0), Value(2)}))},
                                          {"true", Value(A({Value(1), Value(2)}))}}))}});
  const Hash wrapped = H(
      {{"nPaginaActual", Value(5)},
       {"hPaginacionPorClave", Value(H({{"A", Value(H({{"aPaginas", Value(A({Value(4), Value(5)}))}}))}}))}});
  const Hash elsewhere = H({{"nPaginaActual", Value(9)},
                            {"hPaginacionPorClave", Value(H({{"A", Value(A({Value(3), Value(1)}))}}))}});
  const Hash namesKey = H({{"VAR.K", Value("'A'")}});
  // The key is trimmed and matched regardless of case, and .T. finds the "true" entry. A key
  // missing from the map, or a current page outside its list, gives 1.
  RunCases({
      {"PAGEBY('A')", listed, {}, Value(2), {}},
      {"TOTALPAGESBY('A')", listed, {}, Value(3), {}},
      {"LASTPAGEBY('A')", listed, {}, Value(false), {}},
      {"PAGEBY(' a ')", listed, {}, Value(2), {}},
      {"PAGEBY(.T.)", listed, {}, Value(2), {}},
      {"PAGEBY(K)", listed, namesKey, Value(2), {}},
      {"PAGEBY('A')", wrapped, {}, Value(2), {}},
      {"TOTALPAGESBY('A')", wrapped, {}, Value(2), {}},
      {"LASTPAGEBY('A')", wrapped, {}, Value(true), {}},
      {"PAGEBY('A')", elsewhere, {}, Value(1), {}},
      {"TOTALPAGESBY('B')", listed, {}, Value(1), {}},
  });

  // The failed lookup that led to the "VAR." fallback stays recorded.
  auto e = NewEvaluator(true, listed, {});
  // K is not a variable, so the lookup falls back to VAR.K, whose formula 'A' supplies the key.
  EXPECT_TRUE(Identical(e->Evaluar(Value("PAGEBY(K)"), Value(namesKey)), Value(2)));
  EXPECT_EQ(e->GetLastError(), "[Variable no encontrada: K]");
  e->End();
}

TEST(RuntimeFunctionsTest, SumOverTheRunsRecords) {
  // SUM adds detail records from index 0 through nIndiceRegistro. Index 0 gives 10 and index 1
  // gives 10 + 20 = 30. With no index, or one past the end, all records count, giving 60.5. The
  // current record's 999 is never added while records exist.
  const Hash records =
      H({{"aRegistrosDetalleRuntime",
          Value(A({Value(H({{"LINEAS.IMPORTE", Value(10)}})), Value(H({{"LINEAS.IMPORTE", Value(20)}})),
                   Value(H({{"LINEAS.IMPORTE", Value::Num(30.5, 1)}}))}))}});
  // The second record lacks a field the first had, and one entry is no record.
  const Hash layouts =
      H({{"aRegistrosDetalleRuntime",
          Value(A({Value(H({{"LINEAS.IMPORTE", Value(10)}, {"LINEAS.EXTRA", Value(5)}})), Value("junk"),
                   Value(H({{"LINEAS.IMPORTE", Value(20)}})),
                   Value(H({{"LINEAS.IMPORTE", Value("1.5")}, {"LINEAS.EXTRA", Value("x")}}))}))}});
  // A total too large for a 64-bit integer is still whole.
  const Hash huge =
      H({{"aRegistrosDetalleRuntime", Value(A({Value(H({{"LINEAS.IMPORTE", Value::Num(1e19, 0)}})),
                                               Value(H({{"LINEAS.IMPORTE", Value::Num(0.5, 1)}}))}))}});
  const Hash at0 = H({{"nIndiceRegistro", Value(0)}});
  const Hash at1 = H({{"nIndiceRegistro", Value(1)}});
  const Hash beyond = H({{"nIndiceRegistro", Value(7)}});
  const Hash current = H({{"LINEAS.IMPORTE", Value(999)}});
  // Without detail records SUM uses the current variables: 7, or 0 for a text. In layouts, 10 + 5
  // = 15 is the only sum that counts. The junk entry and the records with a missing or text EXTRA
  // add nothing. The text "1.5" counts as a number, giving 31.5.
  RunCases({
      {"SUM(LINEAS.IMPORTE)", at0, current, Value(10), records},
      {"SUM(LINEAS.IMPORTE)", at1, current, Value(30), records},
      {"SUM(LINEAS.IMPORTE)", {}, current, Value::Num(60.5, 1), records},
      {"SUM(LINEAS.IMPORTE)", beyond, current, Value::Num(60.5, 1), records},
      {"SUM(LINEAS.IMPORTE * 2)", at1, current, Value(60), records},
      {"SUM(LINEAS.IMPORTE)", {}, H({{"LINEAS.IMPORTE", Value(7)}}), Value(7), {}},
      {"SUM(LINEAS.IMPORTE)", {}, H({{"LINEAS.IMPORTE", Value("x")}}), Value(0), {}},
      {"SUM()", at1, current, Value(0), records},
      // A user variable is resolved once per state: the first record's value counts three times.
      {"SUM(VAR.X)", {}, H({{"VAR.X", Value("LINEAS.IMPORTE")}}), Value(30), records},
      {"SUM(LINEAS.IMPORTE + LINEAS.EXTRA)", {}, current, Value(15), layouts},
      {"SUM(LINEAS.IMPORTE)", {}, current, Value::Num(31.5, 1), layouts},
      {"SUM(LINEAS.IMPORTE)", {}, current, Value::Num(1e19, 0), huge},
  });
}

TEST(RuntimeFunctionsTest, AskStringAndProjectPath) {
  // Answers are looked up after trimming and regardless of case. The fourth argument cuts the text
  // to that length, counted in bytes here, while a negative or non-numeric length leaves it whole.
  // When no answer exists, the third argument is the default, also cut.
  const Hash answers = H({{"hAskStringValues", Value(H({{"cliente", Value("ACME SA")},
                                                        {"p", Value("\xC3\x81"
                                                                    "B")}}))}});
  const std::string sep(1, kPathSeparator);
  // A full file path gives its folder plus the platform separator. With .T. it gives the path
  // exactly as stored.
  const Hash file = H({{"cProjectFilePath", Value("C:\\a\\b\\r.json")}});
  // Trailing backslashes collapse into one platform separator before the file name is appended.
  // YES and 'si' count as true and 'x' counts as false.
  const Hash parts = H({{"cProjectPath", Value("C:\\a\\b\\\\")}, {"cProjectFileName", Value("r.json")}});
  // Surrounding blanks and the trailing slash are dropped. With no file name, .T. still returns
  // only the folder.
  const Hash folderOnly = H({{"cProjectPath", Value(" /srv/rep/ ")}});
  RunCases({
      {"ASKSTRING('Cliente', .F., 'X', 3)", {}, {}, Value("ACM"), answers},
      {"ASKSTRING(' CLIENTE ', .F., 'X')", {}, {}, Value("ACME SA"), answers},
      {"ASKSTRING(PROMPT, .F., '', 0)", {}, H({{"PROMPT", Value("cliente")}}), Value("ACME SA"), answers},
      {"ASKSTRING('Cliente', .F., 'X', 3)", {}, {}, Value("X"), {}},
      {"ASKSTRING('Otro', .F., 'XYZW', 2)", {}, {}, Value("XY"), answers},
      {"ASKSTRING('p', , , 1)", {}, {}, Value("\xC3"), answers},
      {"ASKSTRING('p', , , -4)",
       {},
       {},
       Value("\xC3\x81"
             "B"),
       answers},
      {"ASKSTRING('p', , , 'abc')",
       {},
       {},
       Value("\xC3\x81"
             "B"),
       answers},
      {"PROJECTPATH()", {}, {}, Value("C:\\a\\b" + sep), file},
      {"PROJECTPATH(.T.)", {}, {}, Value("C:\\a\\b\\r.json"), file},
      {"PROJECTPATH(YES)", {}, {}, Value("C:\\a\\b" + sep + "r.json"), parts},
      {"PROJECTPATH('si')", {}, {}, Value("C:\\a\\b" + sep + "r.json"), parts},
      {"PROJECTPATH('x')", {}, {}, Value("C:\\a\\b" + sep), parts},
      {"PROJECTPATH(.T.)", {}, {}, Value("/srv/rep" + sep), folderOnly},
  });
}

TEST(RuntimeFunctionsTest, NeighbouringRecordsAndGroupChanges) {
  // Builds a cursor state with three records, where previous and next are the neighbouring
  // records' field maps.
  auto state = [](long index, Hash previous, Hash next = Hash()) {
    return H({{"nIndiceRegistro", Value(static_cast<int>(index))},
              {"nTotalRegistros", Value(3)},
              {"hRegistroAnterior", Value(std::move(previous))},
              {"hRegistroSiguiente", Value(std::move(next))}});
  };
  auto group = [](Value v) { return H({{"LINEAS.GRUPO", std::move(v)}}); };
  const Hash current = H({{"LINEAS.IMPORTE", Value(1)}});
  // The nil results come where the neighbour is absent. The argument is evaluated against the
  // neighbour, case-insensitively, so 7 * 2 gives 14. An empty argument gives nil.
  RunCases({
      // first record: nothing before it; last record: nothing after it
      {"PREVIOUS(LINEAS.IMPORTE)", state(0, {}, H({{"LINEAS.IMPORTE", Value(9)}})), current, Value(), {}},
      {"NEXT(LINEAS.IMPORTE)", state(0, {}, H({{"LINEAS.IMPORTE", Value(9)}})), current, Value(9), {}},
      {"PREVIOUS(LINEAS.IMPORTE)", state(2, H({{"lineas.importe", Value(7)}})), current, Value(7), {}},
      {"PREVIOUS(LINEAS.IMPORTE * 2)", state(2, H({{"lineas.importe", Value(7)}})), current, Value(14), {}},
      {"NEXT(LINEAS.IMPORTE)", state(2, H({{"lineas.importe", Value(7)}})), current, Value(), {}},
      {"PREVIOUS( )", state(2, H({{"lineas.importe", Value(7)}})), current, Value(), {}},

      {"GROUPCHANGED(LINEAS.GRUPO)", state(1, group(Value("AB"))), group(Value("ABC")), Value(true), {}},
      {"GROUPCHANGED(LINEAS.GRUPO)", state(1, group(Value("ABC"))), group(Value("AB")), Value(true), {}},
      {"GROUPCHANGED(LINEAS.GRUPO)", state(1, group(Value("AB"))), group(Value("AB")), Value(false), {}},
      {"GROUPCHANGED(LINEAS.GRUPO)", state(1, group(Value(5))), group(Value("5")), Value(true), {}},
      {"GROUPCHANGED(LINEAS.GRUPO)", state(1, group(Value(5))), group(Value::Num(5, 2)), Value(false), {}},
      {"GROUPCHANGED(LINEAS.GRUPO)", state(1, group(Value())), group(Value()), Value(false), {}},
      {"GROUPCHANGED(LINEAS.GRUPO)",
       state(1, group(Value(Date::FromYMD(2024, 1, 2)))),
       group(Value(Date::FromYMD(2024, 1, 2))),
       Value(false),
       {}},
      {"GROUPCHANGED(LINEAS.GRUPO)", state(0, group(Value("AB"))), group(Value("AB")), Value(true), {}},
      {"GROUPCHANGED(LINEAS.GRUPO)", state(1, {}), group(Value("AB")), Value(true), {}},
      {"GROUPCHANGED()", state(0, {}), group(Value("AB")), Value(false), {}},
  });
}

TEST(RuntimeFunctionsTest, InterpretiveCallersAndCachedVariables) {
  // A runtime function inside arithmetic is reached from the interpretive path.
  const Hash state = H({{"nPaginaActual", Value(4)},
                        {"nIndiceRegistro", Value(1)},
                        {"hRegistroAnterior", Value(H({{"LINEAS.IMPORTE", Value(7)}}))}});
  const Hash options =
      H({{"aRegistrosDetalleRuntime",
          Value(A({Value(H({{"LINEAS.IMPORTE", Value(10)}})), Value(H({{"LINEAS.IMPORTE", Value(20)}}))}))}});
  auto e = NewEvaluator(true, state, options);
  // Arithmetic keeps this formula off the plan path, so PAGE() is reached from the interpretive
  // one.
  EXPECT_TRUE(e->CompileFormulaPlan(Value("PAGE() * 1")).IsNil());
  EXPECT_TRUE(Identical(e->Evaluar(Value("PAGE() * 1"), Value()), Value(4)));
  // RECNO is index 1 + 1 = 2, so the result is 20. SUM runs through index 1, giving 10 + 20 = 30,
  // and minus 1 gives 29.
  EXPECT_TRUE(Identical(e->Evaluar(Value("RECNO() * 10"), Value()), Value(20)));
  EXPECT_TRUE(Identical(e->Evaluar(Value("SUM(LINEAS.IMPORTE) - 1"), Value()), Value(29)));

  // Once resolved in this state, a user variable keeps its value for the
  // record-relative functions; a new state resolves it again.
  const Hash vars = H({{"LINEAS.IMPORTE", Value(1)}, {"VAR.X", Value("LINEAS.IMPORTE")}});
  EXPECT_TRUE(Identical(e->Evaluar(Value("VAR.X"), Value(vars)), Value(1)));
  // VAR.X was resolved as 1 from the current variables, and PREVIOUS reuses that value instead of
  // re-reading the previous record.
  EXPECT_TRUE(Identical(e->Evaluar(Value("PREVIOUS(VAR.X)"), Value(vars)), Value(1)));
  e->SetEstadoEjecucion(Value(state));
  // The new state empties the cache, so VAR.X is re-resolved against the previous record and gives
  // 7.
  EXPECT_TRUE(Identical(e->Evaluar(Value("PREVIOUS(VAR.X)"), Value(vars)), Value(7)));
  e->End();
}

}  // namespace
}  // namespace zr
