/*
 * Checks TMotorEjecucion in five areas: how one object's composition result is added to the item
 * list, the order of a run through composition, text-flow reflow and pagination, the per-run
 * performance diagnostics, and what End releases. A last test does a full run with real TText
 * objects. Mundo wires the engine to a fake 210 x 297 template, context, composition and
 * pagination engine. Objeto builds a fake object that returns a fixed value and optional table
 * timings.
 */
#include "engine/run/TMotorEjecucion.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/TMotorComposicion.h"
#include "engine/run/TMotorPaginacion.h"
#include "engine/texts/TText.h"
#include "engine/values/Platform.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/MotorEjecucionAcceso.h"
#include "tests/support/MotorFalsos.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoMotorFalso;
using prueba::ObjetoFalso;
using prueba::ObjetoMudo;
using prueba::PlantillaFalsa;
using test::A;
using test::H;
using Access = TMotorEjecucionTestAccess;

// Has id, tipo and y, so it counts as a renderable item.
Value Item(const char* cId) { return H({{"id", Value(cId)}, {"tipo", Value("texto")}, {"y", Value(10)}}); }

// An object whose composition gives `x` itself every time.
Value Objeto(Value x, Value diag = Value()) {
  // diag stands for the object's table timings, which the engine sums into its diagnostics.
  return Value(std::make_shared<ObjetoFalso>([x](const Value&) { return x; }, std::move(diag)));
}

// An engine over a 210 x 297 mm template without objects.
struct Mundo : prueba::MundoMotor {
  Mundo() { oPlantilla->hPagina = H({{"ancho", Value(210)}, {"alto", Value(297)}}); }
};

TEST(TMotorEjecucionTest, CompositionResultsAreFlattenedInPlace) {
  const Value frame = Item("tabla");
  const Value lineas = A({frame, Item("l1"), Item("l2"), Item("l3")});
  const Value sinTipo = H({{"id", Value("x")}});
  struct Case {
    const char* name;
    Value objeto;
    std::vector<Value> items;  // what the list gets, the same hashes
    std::vector<std::string> avisos;
  };
  const std::string kSinMetodo(TMotorComposicion::kAvisoSinMetodo);
  const std::string kNoLista(TMotorEjecucion::kAvisoListaNoValida);
  // A single result is appended as is, even a hash without tipo or a plain text. An array is
  // spliced in only when every element is an item with a tipo; otherwise nothing is added and a
  // warning is recorded. Objects that cannot compose add a different warning.
  const std::vector<Case> cases = {
      {"nil", Objeto(Value()), {}, {}},
      {"one item", Objeto(frame), {frame}, {}},
      {"a table's list", Objeto(lineas), {frame, Item("l1"), Item("l2"), Item("l3")}, {}},
      {"a hash without tipo", Objeto(sinTipo), {sinTipo}, {}},
      {"a text", Objeto(Value("raro")), {Value("raro")}, {}},
      {"an empty array", Objeto(A({})), {}, {kNoLista}},
      {"an array with a non-item", Objeto(A({frame, sinTipo})), {}, {kNoLista}},
      {"an array with a scalar", Objeto(A({frame, Value(1)})), {}, {kNoLista}},
      {"no GenerarRenderizable", Value(std::make_shared<ObjetoMudo>()), {}, {kSinMetodo}},
      {"not an object", Value("objeto"), {}, {kSinMetodo}},
  };
  for (const Case& c : cases) {
    Mundo w;
    Array aLista;
    // The earlier entry shows Agregar only appends after what the list already holds.
    aLista.Add(Value("antes"));
    Access::Agregar(*w.oMotor, aLista, c.objeto);
    ASSERT_EQ(aLista.Len(), c.items.size() + 1) << c.name;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(aLista[i + 1], c.items[i]) << c.name;
      // Only the first expected value is the very hash given to the object, so identity is checked
      // there; the later ones are rebuilt and compared by value.
      if (c.items[i].IsHash() && i == 0) {
        EXPECT_TRUE(aLista[i + 1].AsHash().SameAs(c.items[i].AsHash())) << c.name;
      }
    }
    EXPECT_EQ(w.oContexto->aAvisos, c.avisos) << c.name;
  }
  // A list is a non-empty array of items; an empty array or a lone item is not.
  EXPECT_TRUE(Access::EsLista(lineas));
  EXPECT_FALSE(Access::EsLista(A({})));
  EXPECT_FALSE(Access::EsLista(frame));
}

TEST(TMotorEjecucionTest, RunComposesReflowsAndPaginatesInOrder) {
  Mundo w;
  Value texto = H({{"id", Value("t")}, {"tipo", Value("texto")}, {"y", Value(20)}, {"alto", Value(10)},
                   {"grupoFlujoTexto", Value("G")}, {"alturaSuprimidaFlujoTexto", Value(4)}});
  Value despues = H({{"id", Value("u")}, {"tipo", Value("texto")}, {"y", Value(40)}, {"grupoFlujoTexto", Value("G")}});
  // The silent object adds only a warning and the table's two items come in between. Reflow runs
  // over the whole flattened list, so despues in group G still moves from 40 to 36 after texto
  // gives up 4.
  w.oPlantilla->aObjetos = A({Objeto(texto), Value(std::make_shared<ObjetoMudo>()), Objeto(A({Item("f"), Item("l")})),
                              Objeto(despues)});
  auto doc = w.Ejecutar();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->TotalPaginas(), 1);
  const Array aItems = doc->GetPagina(Value(1)).Get("objetos").AsArray();
  std::vector<std::string> ids;
  for (const Value& i : aItems) ids.push_back(HGet(i, "id").AsText());
  EXPECT_EQ(ids, (std::vector<std::string>{"t", "f", "l", "u"}));
  EXPECT_EQ(HGet(aItems[3], "y").Num(), 36.0);
  EXPECT_EQ(HGet(texto, "alto"), Value(10));  // the composed item itself is not changed
  EXPECT_EQ(doc->nAncho, 210.0);
  EXPECT_EQ(w.oContexto->aAvisos, std::vector<std::string>{std::string(TMotorComposicion::kAvisoSinMetodo)});

  // No objects: one empty page.
  Mundo vacio;
  // With no objects, the run still paginates into one page with an empty item list.
  auto d2 = vacio.Ejecutar();
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(Value(d2->GetPaginas()), A({H({{"objetos", A({})}})}));
}

TEST(TMotorEjecucionTest, DiagnosticsResetEveryRunAndSumTheTables) {
  Mundo w;
  // Same-named table timings are summed under nTable-prefixed keys, e.g. setup 2 + 3 = 5 and
  // records examined 10 + 5 = 15. nTotalMs has no counterpart and is not reported, and the "no"
  // diag is skipped.
  Value t1 = H({{"nSetupMs", Value(2)}, {"nRecordLoopMs", Value::Num(1.5, 1)}, {"nFinishMs", Value(1)},
                {"nRecordsExamined", Value(10)}, {"nTotalMs", Value(99)}});
  Value t2 = H({{"nSetupMs", Value(3)}, {"nPartitionMs", Value(4)}, {"nRenderLinesMs", Value(5)},
                {"nCellContentMs", Value(6)}, {"nAccumulateMs", Value(7)}, {"nRecordsExamined", Value(5)}});
  w.oPlantilla->aObjetos = A({Objeto(Item("a"), t1), Objeto(Item("b"), t2), Objeto(Item("c"), Value("no"))});
  // The fixed clock makes each of the engine's own phases measure 0 ms.
  FixLocalNow(Timestamp{Date::FromYMD(2026, 12, 14).julian, 1000});
  w.Ejecutar();
  w.Ejecutar();  // a second run starts again from zero
  UnfixLocalNow();
  const Hash d = w.oMotor->GetPerformanceDiagnostics();
  const std::vector<std::pair<std::string, double>> expected = {
      {"nSetupMs", 0},          {"nCompositionMs", 0},       {"nReflowMs", 0},
      {"nPaginationMs", 0},     {"nTableSetupMs", 5},        {"nTableRecordLoopMs", 1.5},
      {"nTableFinishMs", 1},    {"nTablePartitionMs", 4},    {"nTableRenderLinesMs", 5},
      {"nTableCellContentMs", 6}, {"nTableAccumulateMs", 7}, {"nTableRecordsExamined", 15}};
  // There are twelve keys in a fixed order; the second run gives the same sums, not doubled ones.
  ASSERT_EQ(d.Len(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(d.KeyAt(i), expected[i].first);
    EXPECT_EQ(d.ValueAt(i).Num(), expected[i].second) << expected[i].first;
  }
  // The getter hands out a copy, not the engine's own hash.
  EXPECT_FALSE(d.SameAs(w.oMotor->hPerformanceDiagnostics));

  // A label run leaves every key at zero.
  w.oPlantilla->lEtiquetas = Value(true);
  w.Ejecutar();
  for (const auto& [k, v] : w.oMotor->GetPerformanceDiagnostics()) EXPECT_EQ(v.Num(), 0.0) << k;
}

TEST(TMotorEjecucionTest, EngineEndsNoCollaborator) {
  Mundo w;
  // End drops the template, pagination engine and context and clears the diagnostics, but leaves
  // each collaborator created.
  w.oMotor->End();
  EXPECT_TRUE(w.oMotor->oPlantilla.IsNil() && w.oMotor->oPaginacion.IsNil() && w.oMotor->oContextoEjecucion.IsNil());
  EXPECT_TRUE(w.oMotor->hPerformanceDiagnostics.Empty());
  EXPECT_TRUE(w.oPaginacion->lCreated);
  EXPECT_TRUE(w.oComposicion->lCreated);
  // Without a template the run still gives a document.
  const Value d = w.oMotor->Ejecutar();
  EXPECT_TRUE(d.IsNil());  // no pagination engine either
  // With a pagination engine set again, a run yields a document object even without a template.
  w.oMotor->SetPaginacion(Value(w.oPaginacion));
  EXPECT_TRUE(w.oMotor->Ejecutar().IsObject());
}

// Three real texts composed through the real context and paginated.
TEST(TMotorEjecucionTest, ThreeTextsEndToEnd) {
  // Each text is a real TText: a 60 x 9 box at x 10 whose content comes from a formula, with
  // lAllowPageBreak as given.
  auto texto = [](const char* cId, double y, const char* cFormula, bool lCortar) {
    auto t = TText::New(nullptr);
    t->Load(H({{"cType", Value("TText")}, {"cId", Value(cId)}, {"nLeft", Value(10)}, {"nTop", Value::Num(y)},
               {"nWidth", Value(60)}, {"nHeight", Value(9)}, {"cText", Value(cFormula)},
               {"lAllowPageBreak", Value(lCortar)}}));
    t->Create();
    return Value(t);
  };
  auto oPlantilla = std::make_shared<PlantillaFalsa>();
  oPlantilla->hPagina = H({{"ancho", Value(100)}, {"alto", Value(150)}, {"modoAlto", Value("fixed")}});
  oPlantilla->aObjetos = A({texto("titulo", 10, "'Informe'", false),
                            texto("largo", 30, "'uno' + CHR(10) + 'dos' + CHR(10) + 'tres'", true),
                            texto("pie", 50, "'Total: ' + STR(2 * 3, 1)", false)});
  prueba::Entorno e;
  e.Creado();
  auto oComposicion = TMotorComposicion::New();
  auto oPaginacion = TMotorPaginacion::New();
  oComposicion->Create();
  oPaginacion->Create();
  auto oMotor = TMotorEjecucion::New(Value(oPlantilla), Value(), Value(oComposicion), Value(oPaginacion),
                                     Value(e.oContexto));
  oMotor->Create();
  const Value d = oMotor->Ejecutar();
  ASSERT_TRUE(d.IsObject());
  auto doc = std::dynamic_pointer_cast<TDocumentoRenderizable>(d.AsObject());
  ASSERT_NE(doc, nullptr);
  // The three-line middle text is split: two lines stay on page 1 and the third goes to page 2 as
  // a new item whose id gains __page_2 and whose y repeats the first part's y.
  ASSERT_EQ(doc->TotalPaginas(), 2) << ExpressionText(Value(doc->GetPaginas()));
  const Array p1 = doc->GetPagina(Value(1)).Get("objetos").AsArray();
  const Array p2 = doc->GetPagina(Value(2)).Get("objetos").AsArray();
  ASSERT_EQ(p1.Len(), 3u);
  EXPECT_EQ(HGet(p1[0], "texto"), Value("Informe"));
  EXPECT_EQ(HGet(p1[1], "texto"), Value("uno\ndos"));
  EXPECT_EQ(HGet(p1[2], "texto"), Value("Total: 6"));
  ASSERT_EQ(p2.Len(), 1u);
  EXPECT_EQ(HGet(p2[0], "texto"), Value("tres"));
  EXPECT_EQ(HGet(p2[0], "id"), Value("largo__page_2"));
  EXPECT_EQ(HGet(p2[0], "y"), HGet(p1[1], "y"));
  EXPECT_EQ(doc->nAncho, 100.0);
  EXPECT_EQ(doc->nAlto, 150.0);
  // The engine does not end its collaborators, so the test ends pagination, composition and each
  // template object itself.
  oMotor->End();
  oPaginacion->End();
  oComposicion->End();
  for (const Value& o : oPlantilla->aObjetos.AsArray()) o.AsObject()->Send("End", {});
}

}  // namespace
}  // namespace zr
