// Logical documents: the break and its normalisation, ranges of equal keys,
// the change log each child sees, and the merged document end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/TempFolderScope.h"
#include "tests/support/ZREnginePrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::H;
using Peer = TZREngineTestPeer;

// "GROUP:F1,F2" for a break, "" for none.
std::string Ruptura(const Hash& h) {
  // An empty hash means there is no break.
  if (h.Empty()) return "";
  std::string c = h.Get("cDetailGroup").AsText() + ":";
  const Array& a = h.Get("aFields").AsArray();
  // Fields are joined with commas, with no comma before the first.
  for (std::size_t i = 0; i < a.Len(); ++i) c += (i ? "," : "") + a[i].AsText();
  return c;
}

TEST(TZREngineLogicalBreak, Normalisation) {
  struct Caso {
    Value cGrupo;
    Value xCampos;
    const char* cEsperado;
  };
  // The group is trimmed and upper-cased, and a "GROUP." prefix on a field is dropped. Duplicate
  // fields collapse. A trailing "+" or an invalid name such as "cli-ente" voids the whole break,
  // as does a blank group. In an array, "a.b. serie " becomes SERIE, non-text entries are skipped
  // and the first order is kept. An array with no text, an empty array, a number or null give no
  // break. " documento " also gives none.
  const Caso aCasos[] = {
      {Value(" lineas "), Value("LINEAS.CLIENTE + LINEAS.SERIE"), "LINEAS:CLIENTE,SERIE"},
      {Value("LINEAS"), Value(" documento "), ""},
      {Value("LINEAS"), Value("CLIENTE+CLIENTE"), "LINEAS:CLIENTE"},
      {Value("LINEAS"), Value("CLIENTE+"), ""},
      {Value("LINEAS"), Value("cliente+ cli-ente"), ""},
      {Value("  "), Value("CLIENTE"), ""},
      {Value("LINEAS"), Value(A({"a.b. serie ", 5, "Cliente", "SERIE"})), "LINEAS:SERIE,CLIENTE"},
      {Value("LINEAS"), Value(A({5})), ""},
      {Value("LINEAS"), Value(A({})), ""},
      {Value("LINEAS"), Value(7), ""},
      {Value("LINEAS"), Value(), ""},
  };
  auto o = test::FacadeConJob();
  for (const Caso& c : aCasos) {
    // Disabling before each case proves that SetLogicalDocumentBreak clears the disabled flag
    // again.
    o->DisableLogicalDocumentBreak();
    o->SetLogicalDocumentBreak(c.cGrupo, c.xCampos);
    EXPECT_EQ(Ruptura(o->hLogicalDocumentBreak), c.cEsperado) << ExpressionText(c.xCampos);
    EXPECT_FALSE(o->lLogicalDocumentBreakDisabled);
  }
  o->End();
}

TEST(TZREngineLogicalBreak, TemplateBreakLoadedByOpenJob) {
  struct Caso {
    Hash hBreak;
    const char* cEsperado;
  };
  // With no group and empty fields, the break comes from cSourceExpression under the group
  // UXANQUERY. Given fields win over the source expression. A group with no fields whose source is
  // Documento gives no break.
  const Caso aCasos[] = {
      {H({{"aFields", Value(A({}))}, {"cSourceExpression", "Q.CLIENTE"}}), "UXANQUERY:CLIENTE"},
      {H({{"cDetailGroup", "lineas"}, {"aFields", Value(A({"SERIE"}))}, {"cSourceExpression", "CLIENTE"}}),
       "LINEAS:SERIE"},
      {H({{"cDetailGroup", "LINEAS"}, {"cSourceExpression", "Documento"}}), ""},
  };
  for (const Caso& c : aCasos) {
    auto o = TZREngine::New();
    o->Create();
    // The template holds nothing but the break.
    o->SetPlantillaContent(JsonWrite(Value(H({{"hLogicalDocumentBreak", Value(c.hBreak)}}))));
    o->OpenJob();
    EXPECT_EQ(Ruptura(o->hLogicalDocumentBreak), c.cEsperado);
    o->End();
  }
}

// Each key field holds the values of the records in turn.
std::shared_ptr<TZREngine> JobConClaves(const std::vector<std::vector<Value>>& aFilas) {
  auto o = test::FacadeConJob(true);
  for (const auto& aFila : aFilas) {
    Hash h;
    // The first value of a row goes to CLIENTE and the second to SERIE.
    for (std::size_t k = 0; k < aFila.size(); ++k) h.Set(k == 0 ? "CLIENTE" : "SERIE", aFila[k]);
    o->SendDetalle("LINEAS", Value(h));
  }
  return o;
}

std::string Rangos(TZREngine& o) {
  std::string c;
  for (const Value& x : Peer::RangosLogicos(o)) {
    const Hash& h = x.AsHash();
    // Ranges are 1-based, inclusive record numbers.
    c += WholeNumberText(h.Get("nStart").Num()) + "-" + WholeNumberText(h.Get("nEnd").Num()) + " ";
  }
  return c;
}

TEST(TZREngineLogicalRanges, RunsOfEqualKeys) {
  struct Caso {
    std::vector<std::vector<Value>> aFilas;
    const char* cCampos;
    const char* cEsperado;
  };
  const Caso aCasos[] = {
      {{{Value("A")}, {Value("A")}, {Value("B")}, {Value("A")}}, "CLIENTE", "1-2 3-3 4-4 "},
      {{{Value(1)}, {Value(12)}, {Value(12)}}, "CLIENTE", "1-1 2-3 "},
      {{{Value("A"), Value(1)}, {Value("A"), Value(1)}, {Value("A"), Value(2)}}, "CLIENTE+SERIE", "1-2 3-3 "},
      {{{Value("A"), Value(1)}, {Value("A"), Value(2)}}, "CLIENTE", "1-2 "},
  };
  for (const Caso& c : aCasos) {
    auto o = JobConClaves(c.aFilas);
    o->SetLogicalDocumentBreak("LINEAS", c.cCampos);
    EXPECT_EQ(Rangos(*o), c.cEsperado) << c.cCampos;
    o->End();
  }
  // The key of a two-field break joins the fields' expression texts.
  auto o = JobConClaves({{Value("A"), Value(1)}});
  o->SetLogicalDocumentBreak("LINEAS", "CLIENTE+SERIE");
  const Array aRangos = Peer::RangosLogicos(*o);
  ASSERT_EQ(aRangos.Len(), 1u);
  // The fields' expression texts are joined by the ASCII record-separator byte.
  EXPECT_EQ(aRangos[0].AsHash().Get("cKey").AsText(), ExpressionText(Value("A")) + "\x1E" + ExpressionText(Value(1)));
  o->End();
}

TEST(TZREngineLogicalRanges, MissingFieldsAndNoDetail) {
  // The message goes on with the break group and its field list.
  const std::string cFalta = "La ruptura logica de documentos requiere campos que no existen en el detalle ";
  {
    // A break group LINEAS does not match the detail group LINEAS_FACTURA.
    auto o = test::FacadeConJob(true);
    o->SendDetalle("LINEAS_FACTURA", Value(H({{"CLIENTE", "A"}})));
    o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
    EXPECT_EQ(o->RunEngine(), nullptr);
    // The run fails because the break's group has no such field, yet the diagnostics still report
    // logical-documents mode.
    EXPECT_EQ(o->cLastError, cFalta + "LINEAS: " + ExpressionText(Value(A({"CLIENTE"}))));
    EXPECT_EQ(o->GetPerformanceDiagnostics().Get("cMode").AsText(), "logical-documents");
    o->End();
  }
  {
    auto o = JobConClaves({{Value("A")}});
    // SERIE was never sent. The message lists the break's whole field list, not just the missing
    // field.
    o->SetLogicalDocumentBreak("LINEAS", "CLIENTE+SERIE");
    EXPECT_EQ(o->RunEngine(), nullptr);
    EXPECT_EQ(o->cLastError, cFalta + "LINEAS: " + ExpressionText(Value(A({"CLIENTE", "SERIE"}))));
    o->End();
  }
  {
    auto o = test::FacadeConJob(true);
    // A schema gives the field but no records, so no ranges can be built and a different error is
    // reported.
    o->SendDetalleSchema("LINEAS", Value(H({{"CLIENTE", ""}})));
    o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
    EXPECT_EQ(o->RunEngine(), nullptr);
    EXPECT_EQ(o->cLastError, "No se han podido determinar los documentos logicos del detalle.");
    o->End();
  }
}

// "index:key=value" per entry of a change log.
std::string Cambios(const Array& a) {
  std::string c;
  for (const Value& x : a) {
    const Hash& h = x.AsHash();
    c += WholeNumberText(h.Get("nIndiceDetalle").Num()) + ":";
    const Hash& v = h.Get("hVariables").AsHash();
    // Variables are written in the order they were stored.
    for (std::size_t i = 0; i < v.Len(); ++i) c += std::string(v.KeyAt(i)) + "=" + v.ValueAt(i).AsText();
    c += " ";
  }
  return c;
}

TEST(TZREngineLogicalChanges, SliceKeepsLogOrder) {
  struct Caso {
    std::vector<std::pair<int, const char*>> aLog;  // (record index, value of CAB.X)
    std::int64_t nPrimero;
    std::int64_t nUltimo;
    const char* cEsperado;
  };
  // A log entry at record n maps into the slice first..last as follows. If n is below first, it
  // becomes 0. Otherwise it becomes n - first + 1, so 3 becomes 1 and 4 becomes 2 for a slice of
  // 3-5. An entry with n at or past last is dropped, as 2 is for 1-2 and 5 is for 3-5.
  const Caso aCasos[] = {
      {{{2, "B"}}, 1, 2, ""},
      {{{2, "B"}}, 3, 5, "0:CAB.X=B "},
      {{{3, "C"}}, 3, 5, "1:CAB.X=C "},
      {{{0, "A"}, {2, "B"}, {4, "C"}, {5, "D"}}, 3, 5, "0:CAB.X=A 0:CAB.X=B 2:CAB.X=C "},
      // Unsorted: the parent sees A at record 3, so must the child.
      {{{3, "B"}, {1, "A"}}, 3, 5, "1:CAB.X=B 0:CAB.X=A "},
  };
  for (const Caso& c : aCasos) {
    auto o = test::FacadeConJob(true);
    for (const auto& [n, cValor] : c.aLog) o->SendDataVarAt(Value(n), "CAB", Value(H({{"X", cValor}})));
    // This entry is not a hash; it is added to the log directly to show it is skipped.
    o->aDataVarChanges.Add(Value(5));  // not an entry: skipped
    EXPECT_EQ(Cambios(Peer::CambiosLogicos(*o, c.nPrimero, c.nUltimo)), c.cEsperado)
        << c.nPrimero << "-" << c.nUltimo;
    o->End();
  }
}

// ---- end to end, with a one-table template

Value Linea(const char* cTexto) {
  // A 3 mm line with one cell as wide as the table, holding a text formula.
  return Value(H({{"nHeight", Value(Number{3.0, 1})},
                  {"aCells", A({Value(H({{"nWidth", Value(Number{76.0, 1})},
                                         {"hContent", Value(H({{"cType", "TText"},
                                                               {"hObject", Value(H({{"cText", cTexto}}))}}))}}))})}}));
}

Value Texto(const char* cId, const char* cText, double nLeft) {
  // The page texts sit at top 26, below the table, which ends at 24.
  return Value(H({{"cType", "TText"}, {"cId", cId}, {"cText", cText}, {"nLeft", Value(Number{nLeft, 1})},
                  {"nTop", Value(Number{26.0, 1})}, {"nHeight", 4}, {"nWidth", 20}}));
}

Hash Plantilla(bool lContenido = false) {
  const auto seccion = [](const Array& a) { return Value(H({{"aLines", Value(a)}})); };
  // All five sections are present. The header prints a constant and the detail prints
  // LINEAS.TEXTO.
  Hash hSecciones = H({{"header", seccion(A({Linea("'Titulo'")}))},
                       {"detail", seccion(A({Linea("LINEAS.TEXTO")}))},
                       {"footer", seccion(A({}))},
                       {"groupHeader", seccion(A({}))},
                       {"groupFooter", seccion(A({}))}});
  Hash hTabla = H({{"cType", "TTable"}, {"cId", "semantic_table"}, {"cName", "Datos"},
                   {"nLeft", Value(Number{2.0, 1})}, {"nTop", Value(Number{2.0, 1})},
                   {"nWidth", Value(Number{76.0, 1})}, {"nHeight", Value(Number{22.0, 1})},
                   {"hSections", Value(hSecciones)}});
  Hash h = H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80}, {"nPaperHeight", 30}});
  // In content mode the table and the paper grow with the content, and there are no page-number
  // texts.
  if (lContenido) {
    hTabla.Set("cHeightMode", "content");
    h.Set("cPaperHeightMode", "content");
    h.Set("aObjects", Value(A({Value(hTabla)})));
  } else {
    h.Set("aObjects", Value(A({Value(hTabla), Texto("pag", "PAGE()", 0), Texto("tot", "TOTALPAGES()", 30)})));
  }
  return h;
}

std::shared_ptr<TZREngine> Motor(const Hash& hPlantilla, const std::vector<const char*>& aClientes) {
  auto o = TZREngine::New();
  o->Create();
  // UTF-8 input, so names and values go through without conversion.
  o->SetEncodingUTF8();
  o->SetPlantillaContent(JsonWrite(Value(hPlantilla)));
  o->OpenJob();
  int k = 0;
  for (const char* c : aClientes) {
    // TEXTO numbers the records from 1.
    o->SendDetalle("LINEAS", Value(H({{"CLIENTE", c}, {"TEXTO", Value("Linea " + WholeNumberText(++k))}})));
  }
  return o;
}

// "page/total" of every page from nDesde on, from the template's two footer
// texts.
std::vector<std::string> Numeracion(TDocumentoRenderizable& oDoc, std::int64_t nDesde = 1) {
  std::vector<std::string> out;
  for (std::int64_t k = nDesde; k <= oDoc.TotalPaginas(); ++k) {
    std::string cPag;
    std::string cTot;
    for (const Value& x : oDoc.GetPagina(Value(k)).Get("objetos").AsArray()) {
      const std::string cId = x.AsHash().Get("id").AsText();
      const Value xTexto = x.AsHash().Get("texto");
      // A page number that is not text is shown through ExpressionText.
      const std::string c = xTexto.IsText() ? xTexto.AsText() : ExpressionText(xTexto);
      if (cId == "pag") cPag = c;
      if (cId == "tot") cTot = c;
    }
    out.push_back(cPag + "/" + cTot);
  }
  return out;
}

// Records each progress call as "done/total"; the list lives as long as the
// callback holds it.
std::shared_ptr<std::vector<std::string>> RegistrarProgreso(TZREngine& o) {
  auto aLlamadas = std::make_shared<std::vector<std::string>>();
  // The callback receives records done and the total. Returning true lets the run go on; returning
  // false cancels it, as the cancel test shows.
  o.SetProgressCallback(Value::Fn([aLlamadas](std::span<const Value> args) -> Value {
    aLlamadas->push_back(WholeNumberText(args[0].Num()) + "/" + WholeNumberText(args[1].Num()));
    return Value(true);
  }));
  return aLlamadas;
}

TEST(TZREngineLogicalRun, EachDocumentRestartsItsPages) {
  // 12 A, then B, then A give three documents: records 1-12, 13 and 14.
  std::vector<const char*> aClientes(12, "A");
  for (const char* c : {"B", "A"}) aClientes.push_back(c);
  auto o = Motor(Plantilla(), aClientes);
  o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
  const auto aLlamadas = RegistrarProgreso(*o);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  const std::vector<std::string> aNumeros = Numeracion(*oDoc);
  ASSERT_GE(aNumeros.size(), 4u);
  // The last two documents hold one record each and take one page each; every earlier page belongs
  // to the first document.
  const std::size_t n = aNumeros.size() - 2;  // pages of the first document
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_EQ(aNumeros[k], WholeNumberText(static_cast<double>(k + 1)) + "/" + WholeNumberText(static_cast<double>(n)));
  }
  EXPECT_EQ(aNumeros[n], "1/1");
  EXPECT_EQ(aNumeros[n + 1], "1/1");

  const Hash hPag = o->GetPaginationDiagnostics();
  // Three documents, with the last data line being record 14 of the job.
  EXPECT_EQ(hPag.Get("nLogicalDocuments").Num(), 3);
  EXPECT_EQ(hPag.Get("nLastDataLine").Num(), 14);
  EXPECT_EQ(hPag.Get("nPages").Num(), static_cast<double>(oDoc->TotalPaginas()));
  EXPECT_EQ(hPag.Get("cTerminationReason").AsText(), "all-logical-documents-consumed");
  const Hash hRend = o->GetPerformanceDiagnostics();
  EXPECT_EQ(hRend.Get("cMode").AsText(), "logical-documents");
  EXPECT_GE(hRend.Get("nPageExecutions").Num(), 3);
  // The exportable table covers every record of the job.
  ASSERT_EQ(oDoc->GetDataTables().Len(), 1u);
  // The one data table holds all 14 records across the documents.
  EXPECT_EQ(oDoc->GetDataTables()[0].AsHash().Get("aRows").AsArray().Len(), 14u);
  ASSERT_FALSE(aLlamadas->empty());
  // Progress counts records over the whole job, from 0/14 to 14/14.
  EXPECT_EQ(aLlamadas->front(), "0/14");
  EXPECT_EQ(aLlamadas->back(), "14/14");
  o->End();
}

// Children whose records never fit keep their pages, and the parent says
// which documents stopped, why, and how many records were really placed.
TEST(TZREngineLogicalRun, ChildrenThatStopEarlyAreReported) {
  Hash hPlantilla = Plantilla();
  const Hash hSecciones = hPlantilla.Get("aObjects").AsArray()[0].AsHash().Get("hSections").AsHash();
  Hash hLinea = hSecciones.Get("detail").AsHash().Get("aLines").AsArray()[0].AsHash();
  // A 40 mm detail line can never fit in the table.
  hLinea.Set("nHeight", Value(Number{40.0, 1}));  // the table is 22 mm high
  auto o = Motor(hPlantilla, {"A", "A", "B", "B"});
  o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
  const auto aLlamadas = RegistrarProgreso(*o);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  const std::string cParada = " no se ha completado: La generacion de paginas se detuvo "
                              "(stalled-without-consuming-data) tras el registro 0 de 2.";
  // There is one message per stopped document, joined by CR LF. Each stopped after record 0 of its
  // 2.
  EXPECT_EQ(o->cLastError, "El documento logico 1" + cParada + "\r\nEl documento logico 2" + cParada);
  const Hash hPag = o->GetPaginationDiagnostics();
  // No record was placed, so progress ends at 0/4.
  EXPECT_EQ(hPag.Get("nLastDataLine").Num(), 0);
  EXPECT_EQ(hPag.Get("nLogicalDocuments").Num(), 2);
  EXPECT_EQ(hPag.Get("cTerminationReason").AsText(), "stalled-without-consuming-data");
  ASSERT_FALSE(aLlamadas->empty());
  EXPECT_EQ(aLlamadas->back(), "0/4");
  o->End();
}

TEST(TZREngineLogicalRun, DisabledBreakRunsOneDocument) {
  auto o = Motor(Plantilla(), {"A", "B"});
  o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
  // Disabling after setting runs both clients as one document on a single page.
  o->DisableLogicalDocumentBreak();
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_NE(o->GetPerformanceDiagnostics().Get("cMode").AsText(), "logical-documents");
  EXPECT_EQ(Numeracion(*oDoc), (std::vector<std::string>{"1/1"}));
  o->End();
}

TEST(TZREngineLogicalRun, CancelBetweenDocuments) {
  auto o = Motor(Plantilla(), {"A", "B", "C"});
  o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
  int nLlamadas = 0;
  // The first call returns true (1 < 2) and the second returns false, so the run stops between
  // documents, returns null and reports the cancel.
  o->SetProgressCallback(Value::Fn([&](std::span<const Value>) -> Value { return Value(++nLlamadas < 2); }));
  EXPECT_EQ(o->RunEngine(), nullptr);
  EXPECT_TRUE(o->WasCanceled());
  o->End();
}

double AltoDe(const Hash& hPlantilla, const std::vector<const char*>& aClientes, bool lRuptura) {
  auto o = Motor(hPlantilla, aClientes);
  if (lRuptura) o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
  const auto oDoc = o->RunEngine();
  // -1 marks a run that produced no document.
  const double n = oDoc ? oDoc->nAlto : -1.0;
  o->End();
  return n;
}

// Continuous pages: a later, longer document enlarges the merged page and
// the pages of the earlier one keep their contents.
TEST(TZREngineLogicalRun, MergedPageSizeIsTheLargest) {
  const Hash hPlantilla = Plantilla(true);
  // The one-record and five-record documents are each sized alone, without a break.
  const double nCorto = AltoDe(hPlantilla, {"A"}, false);
  const double nLargo = AltoDe(hPlantilla, {"B", "B", "B", "B", "B"}, false);
  ASSERT_GT(nLargo, nCorto);
  auto o = Motor(hPlantilla, {"A", "B", "B", "B", "B", "B"});
  o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  // The merged height equals the longer document's height. The first page, from the shorter
  // document, keeps its objects.
  EXPECT_EQ(oDoc->nAlto, nLargo);
  EXPECT_EQ(oDoc->cPaperHeightMode, "content");
  ASSERT_EQ(oDoc->TotalPaginas(), 2);
  EXPECT_FALSE(oDoc->GetPagina(Value(1)).Get("objetos").AsArray().Empty());
  o->End();
}

// A job of 20,000 records spools the merged document from its first page;
// nothing stays behind once the facade ends.
TEST(TZREngineLogicalRun, SpooledDocumentsLeaveNoFiles) {
  test::TempFolderScope oTemporal;
  // 19,999 A records and one B record make two documents.
  std::vector<const char*> aClientes(20000, "A");
  aClientes.back() = "B";
  auto o = Motor(Plantilla(), aClientes);
  o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_TRUE(oDoc->IsPageSpooling());
  // Only the last page is checked; as the one-record document, it reads 1/1.
  EXPECT_EQ(Numeracion(*oDoc, oDoc->TotalPaginas()), (std::vector<std::string>{"1/1"}));
  o->End();
  // After End the temporary folder holds no files.
  EXPECT_EQ(oTemporal.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zr
