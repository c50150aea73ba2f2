/*
 * Checks label mode of the execution engine: how a label layout is normalised, where slots fall
 * under row or column flow, how records fill sheets from a chosen first label, how composed items
 * are offset without being cut, and how a stop answer ends the run. MundoEtiquetas builds a fake
 * world whose template has lEtiquetas set and one object that prints the current record's
 * LINEAS.N. The records come from a fake connector. Layout and Posicion are called through the
 * test access class. Whole runs are read back from the document pages, each item's debugEtiqueta
 * hash and the fake context's recorded states and pushes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/TMotorComposicion.h"
#include "engine/run/TMotorEjecucion.h"
#include "engine/run/TMotorPaginacion.h"
#include "tests/support/MotorEjecucionAcceso.h"
#include "tests/support/MotorFalsos.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ConectorFalsoRegistros;
using prueba::ContextoMotorFalso;
using prueba::ObjetoFalso;
using prueba::PlantillaFalsa;
using test::A;
using test::H;
using Access = TMotorEjecucionTestAccess;

// Records 1..n, each with LINEAS.N set to its 1-based number, so a label's text tells which record
// produced it; n of 0 gives an empty array.
Value Registros(int n) {
  Array a;
  for (int i = 1; i <= n; ++i) a.Add(H({{"LINEAS.N", Value(i)}}));
  return Value(a);
}

// A label object: one text at (3, 4) holding the current record's number.
Value ObjetoEtiqueta(const std::shared_ptr<ContextoMotorFalso>& ctx) {
  // The lambda holds the context and reads hRegistroActual only when the object is composed, so
  // each label shows the record current at that moment, or 0 if the key is missing.
  return Value(std::make_shared<ObjetoFalso>([ctx](const Value&) {
    return H({{"tipo", Value("texto")}, {"x", Value(3)}, {"y", Value(4)},
              {"texto", HGet(ctx->hRegistroActual, "LINEAS.N", Value(0))}});
  }));
}

// A label template of one object over n records.
struct MundoEtiquetas : prueba::MundoMotor {
  // lEtiquetas switches the engine into label mode; the grid comes from hLayout, while the page is
  // always 210 x 297.
  MundoEtiquetas(int nRegistros, Value hLayout) {
    oPlantilla->lEtiquetas = Value(true);
    oPlantilla->hPagina = H({{"ancho", Value(210)}, {"alto", Value(297)}});
    oPlantilla->hLayout = std::move(hLayout);
    oPlantilla->aObjetos = A({ObjetoEtiqueta(oContexto)});
    oConector->aRegistros = Registros(nRegistros);
  }
};

// The "debugEtiqueta" slots of a page's items.
std::vector<long> Slots(const Hash& hPagina) {
  // Reads nSlot from each item's debugEtiqueta in page order, so a sheet can be compared with a
  // plain list of slot numbers.
  std::vector<long> a;
  for (const Value& i : hPagina.Get("objetos").AsArray())
    a.push_back(static_cast<long>(HGet(HGet(i, "debugEtiqueta"), "nSlot").Num()));
  return a;
}

std::vector<long> Rango(long desde, long hasta) {
  std::vector<long> a;
  for (long i = desde; i <= hasta; ++i) a.push_back(i);
  return a;
}

TEST(TMotorEjecucionEtiquetasTest, LayoutIsNormalisedWithItsOwnRules) {
  // A value that is not a hash yields every default: a 70 x 37 label, 3 columns by 8 rows, zero
  // margins, gaps and offsets, row flow and manual format.
  const Hash d = Access::Layout(Value("no"));
  EXPECT_EQ(Value(d), H({{"nLabelWidth", Value::Num(70.0, 1)}, {"nLabelHeight", Value::Num(37.0, 1)},
                         {"nColumns", Value(3)}, {"nRows", Value(8)}, {"nMarginLeft", Value::Num(0.0, 1)},
                         {"nMarginTop", Value::Num(0.0, 1)}, {"nGapHorizontal", Value::Num(0.0, 1)},
                         {"nGapVertical", Value::Num(0.0, 1)}, {"cFlow", Value("row")},
                         {"cLabelFormat", Value("manual")}, {"nPrintOffsetX", Value::Num(0.0, 1)},
                         {"nPrintOffsetY", Value::Num(0.0, 1)}}));
  // Each field is cleaned on its own. "0,5" reads as 0.5 and is raised to the 1.0 minimum, 0
  // columns become 1 and 2.9 rows drop to 2. A negative margin becomes 0, "Column" is not an
  // accepted flow so row stays, the format is trimmed, and the print offset may stay negative.
  const Hash h = Access::Layout(H({{"nLabelWidth", Value("0,5")}, {"nColumns", Value(0)}, {"nRows", Value::Num(2.9, 1)},
                                   {"nMarginLeft", Value(-4)}, {"cFlow", Value("Column")},
                                   {"cLabelFormat", Value("  A4 ")}, {"nPrintOffsetX", Value(-2)}}));
  EXPECT_EQ(h.Get("nLabelWidth").Num(), 1.0);
  EXPECT_EQ(h.Get("nColumns"), Value(1));
  EXPECT_EQ(h.Get("nRows"), Value(2));
  EXPECT_EQ(h.Get("nMarginLeft").Num(), 0.0);
  EXPECT_EQ(h.Get("cFlow"), Value("row"));
  EXPECT_EQ(h.Get("cLabelFormat"), Value("A4"));
  EXPECT_EQ(h.Get("nPrintOffsetX").Num(), -2.0);
  // Only the exact word column selects column flow; columns falls back to row.
  EXPECT_EQ(Access::Layout(H({{"cFlow", Value("columns")}})).Get("cFlow"), Value("row"));
  EXPECT_EQ(Access::Layout(H({{"cFlow", Value("column")}})).Get("cFlow"), Value("column"));
}

TEST(TMotorEjecucionEtiquetasTest, SlotPositionsByFlow) {
  // Here x is 5 + (-1) + column * 72 and y is 10 + row * 31; no vertical print offset is given.
  const Value fila = H({{"nColumns", Value(3)}, {"nRows", Value(8)}, {"nLabelWidth", Value(70)},
                        {"nGapHorizontal", Value(2)}, {"nMarginLeft", Value(5)}, {"nPrintOffsetX", Value(-1)},
                        {"nLabelHeight", Value(30)}, {"nGapVertical", Value(1)}, {"nMarginTop", Value(10)}});
  // Clone keeps fila apart, so setting cFlow on columna leaves fila in row flow.
  Value columna = fila.Clone();
  Hash(columna.AsHash()).Set("cFlow", Value("column"));
  struct Case {
    const Value* layout;
    std::int64_t slot;
    double x, y;
  };
  // Slots here are 0-based. Row flow takes column = slot % 3 and row = slot / 3, so slot 4 lands
  // at (76, 41). Column flow takes row = slot % 8 and column = slot / 8, so slot 9 lands at the
  // same place and slot 16 at (148, 10).
  const std::vector<Case> cases = {
      {&fila, 0, 4, 10},    {&fila, 2, 148, 10},    {&fila, 4, 76, 41},  {&fila, 23, 148, 227},
      {&columna, 0, 4, 10}, {&columna, 9, 76, 41},  {&columna, 7, 4, 227}, {&columna, 16, 148, 10},
  };
  for (const Case& c : cases) {
    const Hash p = Access::Posicion(*c.layout, c.slot);
    EXPECT_EQ(p.Get("x").Num(), c.x) << c.slot;
    EXPECT_EQ(p.Get("y").Num(), c.y) << c.slot;
  }
}

TEST(TMotorEjecucionEtiquetasTest, LabelsFillSheetsFromTheFirstLabel) {
  const Value grid = H({{"nColumns", Value(3)}, {"nRows", Value(8)}, {"nLabelWidth", Value(70)},
                        {"nGapHorizontal", Value(2)}, {"nMarginLeft", Value(5)}, {"nPrintOffsetX", Value(-1)}});
  struct Case {
    const char* name;
    int registros;
    Value inicial;
    std::vector<std::vector<long>> slots;  // per sheet
  };
  // nEtiquetaInicial is a 1-based slot on the first sheet only: from 5, thirty records take slots
  // 5 to 24 and then 1 to 10 of a second sheet. Values below 1 start at slot 1, a text is read as
  // a number and anything past 24 starts at the last slot. With no records, one sheet still holds
  // one label at the starting slot.
  const std::vector<Case> cases = {
      {"first label 5, 30 records", 30, Value(5), {Rango(5, 24), Rango(1, 10)}},
      {"default first label", 25, Value(), {Rango(1, 24), {1}}},
      {"first label 0", 2, Value(0), {{1, 2}}},
      {"first label negative", 2, Value(-3), {{1, 2}}},
      {"first label past the grid", 3, Value("99"), {{24}, {1, 2}}},
      {"no records", 0, Value(3), {{3}}},
  };
  for (const Case& c : cases) {
    MundoEtiquetas w(c.registros, grid);
    if (!c.inicial.IsNil()) w.oContexto->hOpciones.Set("nEtiquetaInicial", c.inicial);
    auto doc = w.Ejecutar();
    ASSERT_NE(doc, nullptr) << c.name;
    ASSERT_EQ(doc->TotalPaginas(), static_cast<std::int64_t>(c.slots.size())) << c.name;
    for (std::size_t k = 0; k < c.slots.size(); ++k) EXPECT_EQ(Slots(doc->GetPagina(Value(static_cast<int>(k + 1)))), c.slots[k]) << c.name;
    // The context sees every label's sheet and the number of sheets.
    const double nHojas = static_cast<double>(c.slots.size());
    // Every state reports the final sheet count, so the count is known before the first label is
    // composed: 30 records from slot 5 need (4 + 30) / 24 rounded up, which is 2 sheets.
    for (const auto& [nHoja, nTotal] : w.oContexto->aEstados) EXPECT_EQ(nTotal, nHojas) << c.name;
    // Depth back at zero shows each record pushed into the context was taken off again.
    EXPECT_EQ(w.oContexto->nProfundidad, 0) << c.name;
    // Label documents use a fixed paper height and are not spooled page by page.
    EXPECT_EQ(doc->cPaperHeightMode, "fixed");
    EXPECT_FALSE(doc->IsPageSpooling());
  }

  MundoEtiquetas w(30, grid);
  w.oContexto->hOpciones.Set("nEtiquetaInicial", Value(5));
  auto doc = w.Ejecutar();
  const Array p1 = doc->GetPagina(Value(1)).Get("objetos").AsArray();
  // Slot 6 (row 1, column 2): origin x 148; the text at x 3 lands at 151.
  EXPECT_EQ(HGet(p1[1], "x").Num(), 151.0);
  EXPECT_EQ(HGet(p1[1], "y").Num(), 41.0);  // 37 + 4
  const Hash hDebug = HGet(p1[1], "debugEtiqueta").AsHash();
  // debugEtiqueta holds exactly four keys in this order: the 1-based record, the 1-based slot and
  // the slot origin, here (148, 37), using the default label height of 37.
  ASSERT_EQ(hDebug.Len(), 4u);
  EXPECT_EQ(hDebug.KeyAt(0), "nRegistro");
  EXPECT_EQ(hDebug.Get("nRegistro"), Value(2));
  EXPECT_EQ(hDebug.KeyAt(1), "nSlot");
  EXPECT_EQ(hDebug.Get("nSlot"), Value(6));
  EXPECT_EQ(hDebug.KeyAt(2), "nOffsetX");
  EXPECT_EQ(hDebug.Get("nOffsetX").Num(), 148.0);
  EXPECT_EQ(hDebug.KeyAt(3), "nOffsetY");
  EXPECT_EQ(hDebug.Get("nOffsetY").Num(), 37.0);
  EXPECT_EQ(HGet(p1[1], "texto"), Value(2));
  // Page state from the counter before it moves: records 20 and 21 sit on sheets 1 and 2.
  ASSERT_EQ(w.oContexto->aEstados.size(), 30u);
  EXPECT_EQ(w.oContexto->aEstados[19].first, 1.0);
  EXPECT_EQ(w.oContexto->aEstados[20].first, 2.0);
  // Records pushed with their index, total and neighbours.
  const auto& push = w.oContexto->aPush;
  // Index [1] is the 0-based position, [2] the record total, [3] the previous record and [4] the
  // next one, with an empty hash at either end. The previous record is the connector's own hash,
  // not a copy.
  EXPECT_EQ(push[0][1], Value(0));
  EXPECT_EQ(push[0][2], Value(30));
  EXPECT_EQ(push[0][3], H({}));
  EXPECT_TRUE(push[1][3].AsHash().SameAs(w.oConector->aRegistros.AsArray()[0].AsHash()));
  EXPECT_EQ(push[29][4], H({}));
}

TEST(TMotorEjecucionEtiquetasTest, ColumnFlowAndOneSlotSheets) {
  // Slots run down column 0 before column 1, so ten records fill 8 slots on the first sheet and 2
  // on a second.
  MundoEtiquetas col(10, H({{"nColumns", Value(2)}, {"nRows", Value(4)}, {"cFlow", Value("column")},
                           {"nLabelHeight", Value(10)}, {"nLabelWidth", Value(50)}}));
  auto doc = col.Ejecutar();
  const Array p1 = doc->GetPagina(Value(1)).Get("objetos").AsArray();
  ASSERT_EQ(p1.Len(), 8u);
  EXPECT_EQ(HGet(p1[3], "y").Num(), 34.0);  // slot 4: row 3, column 0
  EXPECT_EQ(HGet(p1[4], "x").Num(), 53.0);  // slot 5: row 0, column 1
  EXPECT_EQ(HGet(p1[4], "y").Num(), 4.0);
  EXPECT_EQ(doc->TotalPaginas(), 2);

  // 0 columns and 0 rows each clamp to 1, so every sheet holds one label and three records give
  // three sheets.
  MundoEtiquetas uno(3, H({{"nColumns", Value(0)}, {"nRows", Value(0)}}));
  EXPECT_EQ(uno.Ejecutar()->TotalPaginas(), 3);
}

TEST(TMotorEjecucionEtiquetasTest, ItemsAreMovedButNeverCut) {
  MundoEtiquetas w(1, H({{"nMarginLeft", Value(5)}, {"nMarginTop", Value(6)}}));
  const std::string cLargo = "a\nb\nc\nd\ne\nf";
  // One composition yields two items: a long breakable text with a text x and no y, and a line
  // with numeric coordinates.
  w.oPlantilla->aObjetos = A({Value(std::make_shared<ObjetoFalso>([&](const Value&) {
    return A({H({{"tipo", Value("texto")}, {"x", Value("3")}, {"alto", Value(4)}, {"texto", Value(cLargo)},
                 {"permiteSaltoPagina", Value(true)}}),
              H({{"tipo", Value("linea")}, {"x", Value::Num(1.5, 1)}, {"y", Value(2)}})});
  }))});
  auto doc = w.Ejecutar();
  ASSERT_EQ(doc->TotalPaginas(), 1);
  const Array p = doc->GetPagina(Value(1)).Get("objetos").AsArray();
  ASSERT_EQ(p.Len(), 2u);
  // Only numeric coordinates are shifted: the text x "3" is kept as is and no y is added.
  EXPECT_EQ(HGet(p[0], "x"), Value("3"));
  EXPECT_FALSE(p[0].AsHash().Has("y"));
  // The six-line text stays whole on one sheet even though it allows page breaks, because
  // pagination is told to ignore breaks.
  EXPECT_EQ(HGet(p[0], "texto"), Value(cLargo));
  EXPECT_TRUE(p[0].AsHash().Has("debugEtiqueta"));
  // The line moves by the slot origin, which is the margin corner: 1.5 + 5 and 2 + 6.
  EXPECT_EQ(HGet(p[1], "x").Num(), 6.5);
  EXPECT_EQ(HGet(p[1], "y").Num(), 8.0);
  EXPECT_TRUE(w.oPaginacion->lIgnorarSaltosPagina);
}

TEST(TMotorEjecucionEtiquetasTest, AStopAnswerEndsTheRun) {
  struct Case {
    const char* name;
    long registro;
    long pagina;
    std::vector<long> paginas;
  };
  // Five records on a 1 x 3 grid make two sheets. The fake context answers stop at the given
  // record or after reporting the given sheet; 0 means never.
  const std::vector<Case> cases = {
      {"on a record", 3, 0, {}},
      {"on a full sheet", 0, 1, {1}},
      {"on the last sheet", 0, 2, {1, 2}},
      {"never", 0, 0, {1, 2}},
  };
  for (const Case& c : cases) {
    MundoEtiquetas w(5, H({{"nColumns", Value(1)}, {"nRows", Value(3)}}));
    w.oContexto->lProgreso = true;
    w.oContexto->nPararEnRegistro = c.registro;
    w.oContexto->nPararEnPagina = c.pagina;
    auto doc = w.Ejecutar();
    // Any stop gives no document, even a stop after the last sheet has been reported.
    EXPECT_EQ(doc == nullptr, c.registro != 0 || c.pagina != 0) << c.name;
    EXPECT_EQ(w.oContexto->aPaginasInformadas, c.paginas) << c.name;
    EXPECT_EQ(w.oContexto->nProfundidad, 0) << c.name;
  }
}

}  // namespace
}  // namespace zr
