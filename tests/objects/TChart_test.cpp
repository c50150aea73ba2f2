// Charts and crosstabs over the detail records of a real connector and context.
#include "engine/objects/TChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/connectors/TConectorDatosReg.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/objects/TZRImage.h"
#include "engine/templates/TDocument.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::H;

// A run's collaborators over detail rows of LINEAS (ANIO, MES, IMPORTE).
struct Mundo {
  // The constructor builds a connector, sends it the three numeric LINEAS fields with the rows as
  // detail data, and then creates an evaluator and a context over both. The destructor ends them
  // in the reverse order.
  explicit Mundo(const Value& aFilas) {
    oConector = TConectorDatosReg::New();
    oConector->Create();
    const Value aStruct = A({H({{"nombre", "ANIO"}, {"grupo", "LINEAS"}, {"tipo", "N"}}),
                             H({{"nombre", "MES"}, {"grupo", "LINEAS"}, {"tipo", "N"}}),
                             H({{"nombre", "IMPORTE"}, {"grupo", "LINEAS"}, {"tipo", "N"}})});
    oConector->SendDataLine(aStruct, aFilas);
    oEvaluador = TEvaluadorFormulas::New();
    oEvaluador->Create();
    oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(Hash()));
    oContexto->Create();
  }
  ~Mundo() {
    oContexto->End();
    oEvaluador->End();
    oConector->End();
  }
  // Render loads the entry into a new TChart, creates it and composes its renderable item under
  // this context.
  Value Render(const Hash& hEntry) {
    auto o = TChart::New();
    o->Load(Value(hEntry));
    o->Create();
    return o->GenerarRenderizable(oContexto.get());
  }
  std::shared_ptr<TConectorDatosReg> oConector;
  std::shared_ptr<TEvaluadorFormulas> oEvaluador;
  std::shared_ptr<TContextoEjecucion> oContexto;
};

// Entrada builds a template entry with the id g1, the chart kind and its spec.
Hash Entrada(const char* cKind, const Hash& hSpec) {
  return H({{"cId", "g1"}, {"cChartKind", cKind}, {"hChartSpec", Value(hSpec)}});
}

// Claves keeps the hash's own order, so the checks also cover the order of the keys.
std::vector<std::string> Claves(const Value& h) {
  std::vector<std::string> out;
  for (const auto& [k, v] : h.AsHash()) out.push_back(k.str());
  return out;
}

// Three records: two in 2023, month 1 (10 and 5), and one in 2024, month 2 (7).
const Value kTresFilas = A({A({2023, 1, 10}), A({2023, 1, 5}), A({2024, 2, 7})});

// A chart item has eleven keys in a fixed order. With only a value formula, each record gives one
// point with an empty label. With no records, the points are empty but all eleven keys are still
// there.
TEST(TChartTest, ChartPointsAndTheElevenKeys) {
  Mundo m(kTresFilas);
  const Value item = m.Render(Entrada("bar", H({{"cValueFormula", "LINEAS.IMPORTE"}})));
  EXPECT_EQ(Claves(item), (std::vector<std::string>{"puntos", "id", "tipo", "x", "y", "ancho", "alto", "zIndex",
                                                    "opacidad", "rotacion", "spec"}));
  EXPECT_EQ(ExpressionText(item.AsHash().Get("puntos")),
            R"({{"label"=>"", "value"=>10}, {"label"=>"", "value"=>5}, {"label"=>"", "value"=>7}})");
  EXPECT_EQ(item.AsHash().Get("tipo").AsText(), "bar");
  // Every record was left again: the context sees its first record, not the last.
  EXPECT_EQ(ExpressionText(m.oContexto->EvaluarFormula("LINEAS.IMPORTE")), "10");

  Mundo vacio(A({}));
  const Value sinDatos = vacio.Render(Entrada("chart", Hash()));
  EXPECT_EQ(ExpressionText(sinDatos.AsHash().Get("puntos")), "{}");
  EXPECT_EQ(sinDatos.AsHash().Len(), 11u);
}

// Rows and columns are keyed by the text of their values, and the cells add up: 2023/1 is 10 + 5 =
// 15, and 2024/2 is 7. A crosstab item has 14 keys. The cell style goes to every filled cell,
// while rows and columns get empty style hashes.
TEST(TChartTest, CrosstabCellsLabelsSummariesAndSkips) {
  Mundo m(kTresFilas);
  const Hash hDetalle = H({{"cRowFormula", "LINEAS.ANIO"},
                           {"cColumnFormula", "LINEAS.MES"},
                           {"cCellFormula", "LINEAS.IMPORTE"},
                           {"hCellStyle", Value(H({{"b", true}}))}});
  const Value item = m.Render(Entrada("crosstab", hDetalle));
  EXPECT_EQ(item.AsHash().Len(), 14u);
  EXPECT_EQ(ExpressionText(item.AsHash().Get("filas")), R"({"2023"=>"2023", "2024"=>"2024"})");
  EXPECT_EQ(ExpressionText(item.AsHash().Get("columnas")), R"({"1"=>"1", "2"=>"2"})");
  EXPECT_EQ(ExpressionText(item.AsHash().Get("celdas")), R"({"2023"=>{"1"=>15}, "2024"=>{"2"=>7}})");
  EXPECT_EQ(ExpressionText(item.AsHash().Get("estilos")),
            R"({"filas"=>{"2023"=>{=>}, "2024"=>{=>}}, "columnas"=>{"1"=>{=>}, "2"=>{=>}}, )"
            R"("celdas"=>{"2023"=>{"1"=>{"b"=>.T.}}, "2024"=>{"2"=>{"b"=>.T.}}}})");

  // nRowLevel 1 adds a summary row "__summary_row_1" that sums each column over all rows. Its
  // label formula gives only blanks, so the label becomes "Total". The entry 7 in aDefinitions is
  // not a hash and adds nothing.
  Hash hTotal = H({{"nRowLevel", 1}, {"cColumnFormula", "LINEAS.MES"}, {"cCellFormula", "LINEAS.IMPORTE"},
                   {"cRowLabelFormula", "'  '"}});
  const Value conTotal = m.Render(Entrada("crosstab", H({{"aDefinitions", A({Value(hDetalle), Value(hTotal), 7})}})));
  EXPECT_EQ(ExpressionText(conTotal.AsHash().Get("filas")),
            R"({"2023"=>"2023", "2024"=>"2024", "__summary_row_1"=>"Total"})");
  EXPECT_EQ(ExpressionText(conTotal.AsHash().Get("celdas").AsHash().Get("__summary_row_1")),
            R"({"1"=>15, "2"=>7})");

  // With lShowRowSummary false the summary row is left out entirely.
  hTotal.Set("lShowRowSummary", false);
  const Value sinTotal = m.Render(Entrada("crosstab", H({{"aDefinitions", A({Value(hDetalle), Value(hTotal)})}})));
  EXPECT_FALSE(sinTotal.AsHash().Get("filas").AsHash().Has("__summary_row_1"));

  // No cell formula: nothing; a capital C is a chart kind, not a crosstab.
  const Value sinCelda = m.Render(Entrada("crosstab", H({{"cRowFormula", "LINEAS.ANIO"}})));
  EXPECT_EQ(ExpressionText(sinCelda.AsHash().Get("celdas")), "{=>}");
  // Only the lower-case kind makes a crosstab; "Crosstab" renders as a chart with points.
  EXPECT_TRUE(m.Render(Entrada("Crosstab", hDetalle)).AsHash().Has("puntos"));
}

// Sums over 600 generated records against a pandas pivot table with margins
// (tests/data/objects/charts/gen_crosstab.py).
TEST(TChartTest, CrosstabSumsAgreeWithPandas) {
  const std::string dir = std::string(ZR_TEST_DATA_DIR) + "/objects/charts/";
  std::ifstream in(dir + "records.tsv");
  Array aFilas;
  std::string line;
  // Each line holds year, month and amount separated by tabs.
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string a, b, c;
    std::getline(row, a, '\t');
    std::getline(row, b, '\t');
    std::getline(row, c, '\t');
    aFilas.Add(A({Value(TextToNumber(a)), Value(TextToNumber(b)), Value(TextToNumber(c))}));
  }
  ASSERT_EQ(aFilas.Len(), 600u);
  Mundo m{Value(aFilas)};
  // The four definitions are the detail, the row summary, the column summary and the grand total.
  // All their cells land in one celdas hash, which the 28 expected triples are checked against to
  // within 1e-6.
  const Value aDefs = A({
      H({{"cRowFormula", "LINEAS.ANIO"}, {"cColumnFormula", "LINEAS.MES"}, {"cCellFormula", "LINEAS.IMPORTE"}}),
      H({{"nRowLevel", 1}, {"cColumnFormula", "LINEAS.MES"}, {"cCellFormula", "LINEAS.IMPORTE"}}),
      H({{"nColumnLevel", 1}, {"cRowFormula", "LINEAS.ANIO"}, {"cCellFormula", "LINEAS.IMPORTE"}}),
      H({{"nRowLevel", 1}, {"nColumnLevel", 1}, {"cCellFormula", "LINEAS.IMPORTE"}}),
  });
  const Hash hCeldas = m.Render(Entrada("crosstab", H({{"aDefinitions", aDefs}}))).AsHash().Get("celdas").AsHash();
  std::ifstream exp(dir + "expected.tsv");
  int n = 0;
  while (std::getline(exp, line)) {
    std::istringstream row(line);
    std::string r, c, v;
    std::getline(row, r, '\t');
    std::getline(row, c, '\t');
    std::getline(row, v, '\t');
    ASSERT_TRUE(hCeldas.Has(r)) << r;
    const Value x = hCeldas.Get(r).AsHash().Get(c);
    ASSERT_TRUE(x.IsNumber()) << r << "/" << c;
    EXPECT_NEAR(x.Num(), TextToNumber(v).value, 1e-6) << r << "/" << c;
    ++n;
  }
  EXPECT_EQ(n, 28);
}

// A context reached by name only: every operation goes through Send.
class ContextoPorNombre : public Object {
 public:
  // The wrapper forwards RespondsTo and Send to the real context. Because it is not a
  // TContextoEjecucion, a cast to that type fails on it, and the chart can only reach the context
  // by messages.
  explicit ContextoPorNombre(TContextoEjecucion& o) : oReal(o) {}
  std::string_view ClassName() const override { return "ContextoPorNombre"; }
  bool RespondsTo(std::string_view op) const override { return oReal.RespondsTo(op); }
  Value Send(std::string_view op, std::span<const Value> args) override { return oReal.Send(op, args); }
  TContextoEjecucion& oReal;
};

// The chart enters every record for its data; the record it is composed
// under (index, count, neighbours, fields) is current again afterwards.
TEST(TChartTest, TheCurrentRecordIsBackAfterTheWalk) {
  const Hash hGrafico = H({{"cCategoryFormula", "LINEAS.ANIO"}, {"cValueFormula", "LINEAS.IMPORTE"}});
  const Hash hCruzada = H({{"cRowFormula", "LINEAS.ANIO"}, {"cColumnFormula", "LINEAS.MES"},
                           {"cCellFormula", "LINEAS.IMPORTE"}, {"cRowLabelFormula", "RECNO()"}});
  struct Caso {
    const char* cNombre;
    const char* cKind;
    Hash hSpec;
    bool lPorNombre;
    bool lRegistro;  // a record is current when the chart is composed
    const char* cEsperado;
  };
  // With index 1 and count 3 pushed, the formulas read RECNO 2, RECCOUNT 3, previous 10, next 7
  // and current 5. With no record pushed, they read 0, 0, NIL, NIL and then 10, the first record's
  // field.
  const char* const kEnRegistro = "2 3 10 7 5";
  const std::vector<Caso> aCasos = {
      {"chart", "bar", hGrafico, false, true, kEnRegistro},
      {"crosstab", "crosstab", hCruzada, false, true, kEnRegistro},
      {"chart, context by name", "bar", hGrafico, true, true, kEnRegistro},
      {"crosstab, context by name", "crosstab", hCruzada, true, true, kEnRegistro},
      {"no current record", "bar", hGrafico, false, false, "0 0 NIL NIL 10"},
  };
  for (const Caso& c : aCasos) {
    Mundo m(kTresFilas);
    TContextoEjecucion& ctx = *m.oContexto;
    // estado evaluates the five formulas and joins their text forms with single spaces.
    const auto estado = [&ctx] {
      std::string out;
      for (const char* f : {"RECNO()", "RECCOUNT()", "PREVIOUS(LINEAS.IMPORTE)", "NEXT(LINEAS.IMPORTE)",
                            "LINEAS.IMPORTE"}) {
        out += (out.empty() ? "" : " ") + ExpressionText(ctx.EvaluarFormula(Value(f)));
      }
      return out;
    };
    const Hash hActual = H({{"LINEAS.ANIO", 2023}, {"LINEAS.MES", 1}, {"LINEAS.IMPORTE", 5}});
    if (c.lRegistro) {
      // The arguments are the current fields, the index, the count, and the previous and next
      // records' fields.
      ctx.PushRegistroDetalle(Value(hActual), Value(1), Value(3), Value(H({{"LINEAS.IMPORTE", 10}})),
                              Value(H({{"LINEAS.IMPORTE", 7}})));
    }
    // Evaluated first, so that a stale map or evaluator state would show.
    ASSERT_EQ(estado(), c.cEsperado) << c.cNombre;
    // The cursor text and the number of local frames are kept so that the state after the walk can
    // be compared with them.
    const std::string cCursor = ExpressionText(Value(ctx.GetCursorRegistro()));
    const std::size_t nFrames = ctx.aVariablesLocales.Len();

    auto o = TChart::New();
    o->Load(Value(Entrada(c.cKind, c.hSpec)));
    ContextoPorNombre oPorNombre(ctx);
    // The chart gets either the forwarding wrapper or the real context, depending on the case.
    const Value item = o->GenerarRenderizable(c.lPorNombre ? static_cast<Object*>(&oPorNombre) : &ctx);
    ASSERT_TRUE(item.IsHash()) << c.cNombre;

    EXPECT_EQ(ExpressionText(Value(ctx.GetCursorRegistro())), cCursor) << c.cNombre;
    ASSERT_EQ(ctx.aVariablesLocales.Len(), nFrames) << c.cNombre;
    if (c.lRegistro) {
      // The top frame must be the very hash that was pushed, not a copy with equal contents.
      EXPECT_TRUE(ctx.aVariablesLocales[nFrames - 1].AsHash().SameAs(hActual)) << c.cNombre;
    }
    EXPECT_EQ(estado(), c.cEsperado) << c.cNombre;
  }
}

// Load turns cChartKind into text, so 5 becomes "5". A later Load without the chart's own keys
// resets them to "chart", an empty spec and an empty cZr12SourceJson. Save gives 49 entries.
TEST(TChartTest, OwnKeysResetWhenAbsentAndEndKeepsItemsSpec) {
  auto o = TChart::New();
  o->Load(Value(H({{"cChartKind", 5}, {"hChartSpec", Value(H({{"k", 1}}))}, {"cZr12SourceJson", "{}"}})));
  EXPECT_EQ(o->cChartKind.AsText(), "5");
  o->Load(Value(H({{"cId", "x"}})));
  EXPECT_EQ(o->cChartKind.AsText(), "chart");
  EXPECT_TRUE(o->hChartSpec.AsHash().Empty());
  EXPECT_EQ(o->cZr12SourceJson.AsText(), "");
  EXPECT_EQ(o->Save().Len(), 49u);

  Mundo m(kTresFilas);
  // After End, the item composed earlier still holds the spec it was given.
  o->Load(Value(Entrada("chart", H({{"cValueFormula", "1"}}))));
  const Value item = o->GenerarRenderizable(m.oContexto.get());
  o->End();
  EXPECT_EQ(ExpressionText(item.AsHash().Get("spec")), R"({"cValueFormula"=>"1"})");
}

}  // namespace
}  // namespace zr

namespace zr {
namespace {

// Template entries "TImage" and "TChart" become these objects, stacked by position.
TEST(TChartTest, TemplateBuildsImagesAndCharts) {
  // TDocument builds each entry into the object named by its cType and numbers nZIndex 1 and 2 in
  // the order of the entries.
  auto oDoc = TDocument::New();
  oDoc->Load(Value(H({{"aObjects", A({Value(H({{"cType", "TImage"}, {"cSource", "'x.png'"}})),
                                      Value(H({{"cType", "TChart"}, {"cChartKind", "pie"}}))})}})));
  ASSERT_EQ(oDoc->aObjects.Len(), 2u);
  auto* oImagen = dynamic_cast<TZRImage*>(oDoc->aObjects[0].AsObject().get());
  auto* oGrafico = dynamic_cast<TChart*>(oDoc->aObjects[1].AsObject().get());
  ASSERT_NE(oImagen, nullptr);
  ASSERT_NE(oGrafico, nullptr);
  EXPECT_EQ(oImagen->cSource.AsText(), "'x.png'");
  EXPECT_EQ(oGrafico->cChartKind.AsText(), "pie");
  EXPECT_EQ(ExpressionText(oImagen->nZIndex), "1");
  EXPECT_EQ(ExpressionText(oGrafico->nZIndex), "2");
  oDoc->End();
}

}  // namespace
}  // namespace zr
