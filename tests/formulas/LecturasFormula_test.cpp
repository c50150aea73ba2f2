// What a formula can read: the answers for formulas written in every way
// that reaches a name, and the evaluator itself as the judge that a key or
// cursor said unreadable never changes a formula's value.
#include "engine/formulas/LecturasFormula.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::H;

const char* const kPiePaginas = "'Pagina ' + PAGE() + ' de ' + TOTALPAGES()";

TEST(LecturasFormula, KeysAFormulaCanRead) {
  struct Caso {
    const char* formula;
    const char* clave;
    bool lee;
  };
  const Caso casos[] = {
      // Page functions and literals: no name of the map.
      {kPiePaginas, "Pagina", false},
      {kPiePaginas, "A", false},
      {kPiePaginas, "PAGE()", true},  // a key may hold anything
      {"'P' + PAGE() + ' S' + SUM.X", "SUM.X", true},
      {"'P' + PAGE() + ' S' + SUM.X", "S", false},
      {"'P' + PAGE() + ' S' + SUM.X", "X", false},
      {"'P' + PAGE() + ' S' + SUM.X", "SUM.XY", false},
      // Letter case and blanks around the key, as the lookup ignores them.
      {"'P' + sum.x", "SUM.X", true},
      {"'P' + SUM.X", " sum.x ", true},
      {"'P' + SUM.X", "\tSUM.X", true},
      {"MI CAMPO + 1", "mi campo", true},
      // Names inside literals, doubled quotes included, are never looked up.
      {"'it''s SUM.X' + PAGE()", "SUM.X", false},
      {"\"SUM.X\"\"\" + PAGE()", "SUM.X", false},
      {"'a' + \"'\" + SUM.X", "SUM.X", true},
      {"'it''s' + X", "it's", true},  // a key with a quote always counts
      // The logical operators split a text even inside a name.
      {"X.AND.N", "X", true},
      {"X.AND.N", "N", true},
      {"x.or.n", "X", true},
      {"x.or.n", "N", true},
      {".NOT.X", "X", true},
      {"X.AND.N", "AND", false},
      {"LINEAS.N > 1", "N", false},
      // "@NAME" reaches "VAR.NAME" and "SUM.NAME".
      {"@TOT + PAGE()", "VAR.TOT", true},
      {"@tot + PAGE()", " Sum.Tot", true},
      {"@TOTAL + PAGE()", "SUM.TOT", false},
      {"TOT + PAGE()", "VAR.TOT", false},
      // Inside calls, conditions and arithmetic.
      {"IIF(LINEAS.N > 1, A, 'N')", "lineas.n", true},
      {"IIF(LINEAS.N > 1, A, 'N')", "A", true},
      {"IIF(LINEAS.N > 1, A, 'N')", "N", false},
      {"PAGEBY(LINEAS.CLIENTE)", "LINEAS.CLIENTE", true},
      {"(TOT*2-N)/3", "TOT", true},
      {"(TOT*2-N)/3", "N", true},
      {"", "A", false},
      {"A", " ", false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(LecturasFormula(c.formula).LeeClave(c.clave), c.lee) << c.formula << " / [" << c.clave << "]";
  }
}

TEST(LecturasFormula, FormulasThatReadTheRecordCursor) {
  const std::pair<const char*, bool> casos[] = {
      {kPiePaginas, false},
      {"IIF(LASTPAGE(), 'Fin', PAGE())", false},
      {"PAGEBY(LINEAS.P) + '/' + TOTALPAGESBY(LINEAS.P)", false},
      {"SUM.TOT + PAGE()", false},
      {"'RECNO()' + PAGE()", false},
      {"RECNO() + '/' + TOTALPAGES()", true},
      {"recno () + PAGES()", true},
      {"RECNO$() + PAGES()", true},
      {"RECCOUNT()", true},
      {"PREVIOUS(LINEAS.N)", true},
      {"NEXT(LINEAS.N)", true},
      {"GROUPCHANGED(LINEAS.P)", true},
      {"ISFIRSTRECORD()", true},
      {"IIF(ISLASTRECORD(), 1, 2)", true},
      {"SUM(LINEAS.V) + TOTALPAGES()", true},
  };
  for (const auto& [cFormula, lLee] : casos) EXPECT_EQ(LecturasFormula(cFormula).LeeCursor(), lLee) << cFormula;
}

// For formulas that reach names in every way the language has, the
// evaluator gives the same value without any key said unreadable, and under
// another record cursor when the cursor is said unread.
TEST(LecturasFormula, WhatItCannotReadNeverChangesItsValue) {
  // False values: an operand that is not found is an error text, which
  // counts as true.
  const Hash hMapa = H({{"A", Value(1)},
                        {"X", Value(false)},
                        {"F", Value(false)},
                        {"N", Value(3)},
                        {"S", Value(4)},
                        {"PAGINA", Value(5)},
                        {"MI CAMPO", Value(6)},
                        {" lineas.n ", Value(7)},
                        {"LINEAS.P", Value("p")},
                        {"SUM.TOT", Value(8)},
                        {"VAR.PG", Value("PAGE() * 100 + N")},
                        {"TOT", Value(9)},
                        {"X.AND.N", Value(10)},
                        {"@A", Value(11)}});
  const char* const formulas[] = {
      kPiePaginas,
      "'P' + PAGE() + ' S' + SUM.TOT",
      "X.AND.N",
      "N.AND.X",
      "x.or.f",
      "f.or.x",
      ".NOT.X",
      "NOT X",
      "!X",
      "@PG + 1",
      "@TOT",
      "@A",
      "'it''s X' + N",
      "MI CAMPO + 1",
      "IIF(lineas.n > 1, A, 'N')",
      "(TOT*2-N)/3",
      "X==N",
      "PAGEBY(LINEAS.P)",
      "SUM(LINEAS.N)",
      "PREVIOUS(LINEAS.N)",
      "NEXT(LINEAS.N) + X",
      "RECNO() + RECCOUNT()",
      "GROUPCHANGED(LINEAS.P)",
      "ISFIRSTRECORD() .OR. ISLASTRECORD()",
      "IIF(LASTPAGE(), PAGINA, S)",
  };
  // Two record cursors over the same records.
  const Array aRegistros = A({Value(H({{"LINEAS.N", Value(1)}, {"LINEAS.P", Value("a")}})),
                              Value(H({{"LINEAS.N", Value(2)}, {"LINEAS.P", Value("p")}})),
                              Value(H({{"LINEAS.N", Value(3)}, {"LINEAS.P", Value("b")}}))});
  const auto cursor = [&aRegistros](int i) {
    return Value(H({{"nIndiceRegistro", Value(i)},
                    {"nTotalRegistros", Value(3)},
                    {"hRegistroAnterior", i > 0 ? aRegistros[i - 1] : Value(Hash())},
                    {"hRegistroSiguiente", i < 2 ? aRegistros[i + 1] : Value(Hash())}}));
  };
  auto e = TEvaluadorFormulas::New(Value(H({{"aRegistrosDetalleRuntime", Value(aRegistros)}})));
  e->Create();
  const auto evaluar = [&e](const char* f, const Hash& h) {
    const Value v = e->Evaluar(Value(f), Value(h));
    return v.IsText() ? v.AsText() : ExpressionText(v);
  };
  std::vector<std::string> aCambian;  // the formulas another cursor changes
  for (const char* f : formulas) {
    const LecturasFormula l(f);
    e->SetEstadoEjecucion(cursor(1));
    const std::string cTodo = evaluar(f, hMapa);
    // Reaching a variable's formula text reaches whatever that reads: the
    // caller then keeps every key.
    const bool lTodo = l.LeeClave("VAR.PG");
    for (const auto& [k, v] : hMapa) {
      if (lTodo || l.LeeClave(k)) continue;
      Hash hSin = hMapa.Clone();
      hSin.Del(k);
      EXPECT_EQ(evaluar(f, hSin), cTodo) << f << " without [" << k << "]";
    }
    e->SetEstadoEjecucion(cursor(2));
    if (evaluar(f, hMapa) == cTodo) continue;
    aCambian.push_back(f);
    EXPECT_TRUE(l.LeeCursor()) << f;
  }
  // The two cursors do tell the cursor functions apart.
  EXPECT_EQ(aCambian, (std::vector<std::string>{"SUM(LINEAS.N)", "PREVIOUS(LINEAS.N)", "NEXT(LINEAS.N) + X",
                                                 "RECNO() + RECCOUNT()", "GROUPCHANGED(LINEAS.P)",
                                                 "ISFIRSTRECORD() .OR. ISLASTRECORD()"}));
  e->End();
}

}  // namespace
}  // namespace zr
