// Facade life cycle, job, template source and kinds, encodings and the
// facade's value routines.
#include "engine/facade/TZREngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/templates/TPlantilla.h"
#include "engine/values/Value.h"
#include "tests/support/ValueBuilders.h"
#include "tests/support/ZREnginePrueba.h"

namespace zr {
namespace {

using test::A;
using test::H;
using Peer = TZREngineTestPeer;

// ---- life cycle

void ExpectEstadoInicial(const TZREngine& e, std::string_view cPlantilla) {
  // Checks the state that New leaves and that End must restore: the given name, name mode,
  // Windows-1252 on both sides, no job, no template or document, no callback and empty data.
  EXPECT_EQ(e.cPlantilla, cPlantilla);
  EXPECT_EQ(e.cPlantillaContent, "");
  EXPECT_EQ(e.cPlantillaMode, "PlantillaName");
  EXPECT_EQ(e.cInputEncoding, "WINDOWS-1252");
  EXPECT_EQ(e.cOutputEncoding, "WINDOWS-1252");
  EXPECT_EQ(e.cEncodingError, "");
  EXPECT_EQ(e.cLastError, "");
  EXPECT_FALSE(e.lJobAbierto);
  EXPECT_FALSE(e.lAskStringsAnalizados);
  EXPECT_TRUE(e.hVariablesUsadas.Empty());
  EXPECT_TRUE(e.hAskStrings.Empty());
  EXPECT_FALSE(e.oPlantillaRuntime);
  EXPECT_FALSE(e.oDocumento);
  EXPECT_TRUE(e.bProgressCallback.IsNil());
  EXPECT_FALSE(e.lCanceled);
  EXPECT_FALSE(e.lInputDiagnostics);
  EXPECT_TRUE(e.hLogicalDocumentBreak.Empty());
  EXPECT_FALSE(e.lLogicalDocumentBreakDisabled);
  // aRegVar starts with one empty header row, not with no rows.
  EXPECT_EQ(Value(e.aRegVar), A({A({})}));
  EXPECT_TRUE(e.aStructVar.Empty() && e.aStructLine.Empty() && e.aRegLine.Empty() && e.aDataVarChanges.Empty());
  EXPECT_TRUE(e.hStructVarIndex.Empty() && e.hStructLineIndex.Empty());
  // The persistent options hold the change log itself and nothing else.
  ASSERT_EQ(e.hOpcionesRuntime.Len(), 1u);
  // SameAs means the option entry is the very array held in aDataVarChanges, so anything logged
  // there shows in the options as well.
  EXPECT_TRUE(e.hOpcionesRuntime.Get("aDataVarChangesRuntime").AsArray().SameAs(e.aDataVarChanges));
  // Each timing is a number with one decimal, and the counters start at zero.
  EXPECT_EQ(Value(e.GetInputDiagnostics()),
            H({{"nNormalizeMs", Value::Num(0.0, 1)}, {"nAccumulateMs", Value::Num(0.0, 1)}, {"nRecords", 0},
               {"nValues", 0}}));
  EXPECT_EQ(Value(e.GetPaginationDiagnostics()),
            H({{"nTotalDataLines", 0}, {"nLastDataLine", 0}, {"nPages", 0}, {"cTerminationReason", "not-started"},
               {"lLastPageSplit", false}, {"nLastPageSplitPages", 0}}));
  // Of the performance hash only three things are checked: the mode, its 21 entries and nTotalMs
  // as the last key.
  const Hash hRend = e.GetPerformanceDiagnostics();
  EXPECT_EQ(hRend.Get("cMode"), Value("not-started"));
  EXPECT_EQ(hRend.Len(), 21u);
  EXPECT_EQ(hRend.KeyAt(20), "nTotalMs");
}

// A non-text name such as 12 is taken as no name, and Create returns the facade itself.
TEST(TZREngineLifeCycle, NewStartsEmptyWithTheGivenName) {
  struct Caso {
    Value xNombre;
    std::string cEsperado;
  };
  for (const Caso& k : std::vector<Caso>{{Value(), ""}, {Value("fact.json"), "fact.json"}, {Value(12), ""}}) {
    auto e = TZREngine::New(k.xNombre);
    EXPECT_EQ(e->Create(), e.get());
    ExpectEstadoInicial(*e, k.cEsperado);
  }
}

TEST(TZREngineLifeCycle, EndClearsEverythingAndTheFacadeCanBeUsedAgain) {
  // The facade is filled with every kind of state a job can hold before End, so the check after
  // End covers each kind.
  auto e = test::FacadeConJob(true);
  e->SetProgressCallback(Value::Fn([](std::span<const Value>) { return Value(true); }));
  e->SetInputDiagnostics(Value(true));
  e->SendDataVar(Value("cab"), H({{"Cliente", "ACME"}}));
  e->SendDetalle(Value("lineas"), H({{"Texto", "a"}}));
  e->SendDataVarAt(Value(1), Value("cab"), H({{"Cliente", "B"}}));
  e->SetAskStringValue(Value("Cliente"), Value("X"));
  e->SetEtiquetaInicial(Value(3));
  e->SetLogicalDocumentBreak(Value("lineas"), Value("TEXTO"));
  e->cLastError = "fallo";
  e->End();
  // End also drops the name, so the facade equals one made with no name.
  ExpectEstadoInicial(*e, "");

  // A new job on the same facade behaves like one on a fresh facade.
  e->SetPlantillaContent(Value("{}"));
  e->OpenJob();
  e->SendDetalle(Value("lineas"), H({{"Texto", "b"}}));
  // Only the new row is there. nRecords stays 0 because End turned input diagnostics off again.
  EXPECT_EQ(Value(e->aRegLine), A({A({"b"})}));
  EXPECT_EQ(e->GetInputDiagnostics().Get("nRecords"), Value(0));
}

TEST(TZREngineLifeCycle, SendsCountOnlyWhileTheJobIsOpen) {
  auto e = TZREngine::New();
  // With no job open, sends are ignored and store nothing.
  e->SendDetalle(Value("lineas"), H({{"Texto", "antes"}}));
  e->SendDataVar(Value("cab"), H({{"Campo", 1}}));
  EXPECT_TRUE(e->aRegLine.Empty());
  EXPECT_TRUE(e->aStructVar.Empty());

  e->SetPlantillaContent(Value("{}"));
  e->OpenJob();
  e->SendDetalle(Value("lineas"), H({{"Texto", "durante"}}));
  e->SendDataVar(Value("cab"), H({{"Campo", 1}}));
  // CloseJob closes the job and returns its summary. The send after it is ignored, so one row
  // stays.
  const Hash hResumen = e->CloseJob();
  e->SendDetalle(Value("lineas"), H({{"Texto", "despues"}}));
  EXPECT_FALSE(e->lJobAbierto);
  EXPECT_EQ(e->aRegLine.Len(), 1u);

  // The summary's keys, checked in this fixed order.
  const std::vector<std::string> aClaves = {"cPlantilla",  "aStructVar", "aRegVar",   "aDataVarChanges",
                                            "aStructLine", "aRegLine",   "aUsedVar",  "aMissingVar",
                                            "hAskStrings", "hOpcionesRuntime"};
  ASSERT_EQ(hResumen.Len(), aClaves.size());
  for (std::size_t i = 0; i < aClaves.size(); ++i) EXPECT_EQ(hResumen.KeyAt(i), aClaves[i]);
  // The facade's own containers, not copies.
  EXPECT_TRUE(hResumen.Get("aRegLine").AsArray().SameAs(e->aRegLine));
  EXPECT_TRUE(hResumen.Get("aRegVar").AsArray().SameAs(e->aRegVar));
  EXPECT_TRUE(hResumen.Get("hOpcionesRuntime").AsHash().SameAs(e->hOpcionesRuntime));

  // Without header fields the summary's header rows are empty; a new job
  // drops the data of the previous one.
  e->OpenJob();
  // Reopening dropped the earlier rows. With no header sends, the summary's aRegVar is empty,
  // unlike the single empty row a new facade holds.
  EXPECT_EQ(e->CloseJob().Get("aRegVar"), A({}));
  EXPECT_TRUE(e->aRegLine.Empty());
}

TEST(TZREngineLifeCycle, ReservedOperationsAnswerNotImplemented) {
  auto e = TZREngine::New();
  // Print and Export do no work and return a status hash. Export echoes a text format and gives ""
  // for a non-text one.
  EXPECT_EQ(Value(e->Print()),
            H({{"lOk", false}, {"cEstado", "no_implementado"},
               {"cMensaje", "La impresion del Runtime se implementara en una fase posterior."}}));
  const std::string cExport = "La exportacion del Runtime se implementara en una fase posterior.";
  EXPECT_EQ(Value(e->Export(Value("PDF"))),
            H({{"lOk", false}, {"cEstado", "no_implementado"}, {"cFormato", "PDF"}, {"cMensaje", cExport}}));
  EXPECT_EQ(e->Export(Value(5)).Get("cFormato"), Value(""));
  EXPECT_EQ(e->GetBuildId(), "20260830-logical-documents-v2");
}

TEST(TZREngineLifeCycle, FirstLabelSlotIsAWholeNumberOfAtLeastOne) {
  struct Caso {
    Value xEtiqueta;
    Value xEsperado;
  };
  // SetEtiquetaInicial truncates numbers toward zero and raises them to at least 1, so 3.7 gives 3
  // and -2 gives 1. Text and nil give 1. +infinity or 1e300 is clamped to INT64_MAX, while
  // -infinity gives 1.
  const std::vector<Caso> aCasos = {
      {Value(0), Value(1)}, {Value("4"), Value(1)}, {Value::Num(3.7, 1), Value(3)}, {Value(-2), Value(1)},
      {Value(12), Value(12)}, {Value(), Value(1)},
      // Past every slot: the largest whole number, which a sheet holds at its last slot.
      {Value::Num(std::numeric_limits<double>::infinity(), 0), Value(INT64_MAX)},
      {Value::Num(1e300, 0), Value(INT64_MAX)},
      {Value::Num(-std::numeric_limits<double>::infinity(), 0), Value(1)}};
  for (const Caso& k : aCasos) {
    auto e = TZREngine::New();
    e->SetEtiquetaInicial(k.xEtiqueta);
    EXPECT_EQ(e->hOpcionesRuntime.Get("nEtiquetaInicial"), k.xEsperado) << test::Expr(k.xEtiqueta);
  }
}

// ---- template source

TEST(TZREngineTemplateSource, UserSectionTrailerIsCutOnlyWhereTheMarkerStandsAlone) {
  struct Caso {
    Value xTexto;
    std::string cEsperado;
  };
  // The cut comes at the first line that is exactly "[UserSection]", optionally ending in CR, and
  // the line breaks just before it go too. Spaces and tabs before those breaks stay, as "{} \t"
  // shows. The marker is kept inside JSON text, with a blank after it or with a blank before it.
  // In "x [UserSection]\n[UserSection]\nY" only the second marker cuts. A non-text gives "".
  const std::vector<Caso> aCasos = {
      {Value("{\"a\":1}\r\n[UserSection]\r\nX=1\r\n"), "{\"a\":1}"},
      {Value("{\"a\":1}\n\n\r\n[UserSection]"), "{\"a\":1}"},
      {Value("{\"a\":\"[UserSection]\"}"), "{\"a\":\"[UserSection]\"}"},
      {Value("{}\n[UserSection] \nX=1"), "{}\n[UserSection] \nX=1"},
      {Value("{}\n [UserSection]\nX=1"), "{}\n [UserSection]\nX=1"},
      {Value("x [UserSection]\n[UserSection]\nY"), "x [UserSection]"},
      {Value("{} \t\r\n[UserSection]\r"), "{} \t"},
      {Value("[UserSection]\nX=1"), ""},
      {Value(""), ""},
      {Value(7), ""},
  };
  for (const Caso& k : aCasos) {
    EXPECT_EQ(Peer::ExtraerJsonPlantilla(k.xTexto), k.cEsperado) << test::Expr(k.xTexto);
    // SetPlantillaContent switches to content mode and forgets the file name given to New.
    auto e = TZREngine::New(Value("otra.json"));
    e->SetPlantillaContent(k.xTexto);
    EXPECT_EQ(e->cPlantillaMode, "PlantillaContent");
    EXPECT_EQ(e->cPlantilla, "");
    EXPECT_EQ(e->GetPlantillaContent(), k.cEsperado);
  }
}

TEST(TZREngineTemplateSource, NameIsLookedForAsGivenThenInTheLblFolder) {
  test::CarpetaDeTrabajo oCarpeta;
  oCarpeta.Escribir("a.json", "{\"cFormatVersion\":\"1\"}\r\n[UserSection]\r\n");
  oCarpeta.Escribir("lbl/b.json", "{\"b\":2}");
  oCarpeta.Escribir("lbl/a.json", "{\"en lbl\":1}");
  struct Caso {
    std::string cNombre;
    std::string cRuta;
    std::string cContenido;
  };
  // RutaPlantilla uses a name as given when that file exists, or else tries it under lbl/. When
  // neither exists it returns the name unchanged. The folder "lbl" is not taken as a template.
  const std::vector<Caso> aCasos = {
      {"a.json", "a.json", "{\"cFormatVersion\":\"1\"}\r\n[UserSection]\r\n"},
      {"b.json", "lbl/b.json", "{\"b\":2}"},
      {oCarpeta.Ruta() + "/lbl/b.json", oCarpeta.Ruta() + "/lbl/b.json", "{\"b\":2}"},
      {"c.json", "c.json", ""},
      {"lbl", "lbl", ""},
      {"", "", ""},
  };
  for (const Caso& k : aCasos) {
    EXPECT_EQ(Peer::RutaPlantilla(Value(k.cNombre)), k.cRuta) << k.cNombre;
    auto e = TZREngine::New(Value(k.cNombre));
    // The file's whole text, trailer included.
    EXPECT_EQ(e->GetPlantillaContent(), k.cContenido) << k.cNombre;
    // OpenJob opens the job even when the file is missing, with the resolved path stored in
    // cPlantilla.
    e->OpenJob();
    EXPECT_EQ(e->cPlantilla, k.cRuta) << k.cNombre;
    EXPECT_TRUE(e->lJobAbierto);
  }
  // OpenJob's own name replaces the current source.
  auto e = TZREngine::New(Value("a.json"));
  e->SetPlantillaContent(Value("{}"));
  e->OpenJob(Value("b.json"));
  EXPECT_EQ(e->cPlantillaMode, "PlantillaName");
  EXPECT_EQ(e->cPlantilla, "lbl/b.json");
}

TEST(TZREngineTemplateSource, MissingTemplateFileStillOpensTheJobAndSaysSo) {
  test::CarpetaDeTrabajo oCarpeta;
  oCarpeta.Escribir("a.json", "{}");
  struct Caso {
    Value xNombre;
    std::string cError;
  };
  const std::vector<Caso> aCasos = {
      {Value("a.json"), ""},
      {Value("falta.json"), "No se ha encontrado la plantilla: falta.json"},
      {Value(""), "No se ha indicado ninguna plantilla."},
  };
  // The job opens every time. cLastError names a missing file, or says that no name was given.
  for (const Caso& k : aCasos) {
    auto e = TZREngine::New(k.xNombre);
    e->OpenJob();
    EXPECT_TRUE(e->lJobAbierto);
    EXPECT_EQ(e->cLastError, k.cError) << test::Expr(k.xNombre);
  }
  auto e = TZREngine::New();
  e->SetPlantillaContent(Value("no es json"));
  e->OpenJob();
  // Text that is not JSON, given as content, leaves no error at OpenJob.
  EXPECT_EQ(e->cLastError, "");
  // The message belongs to the source that was not found: a later source
  // that is found, or given as text, clears it.
  const std::vector<std::function<void(TZREngine&)>> aDespues = {
      [](TZREngine& o) { o.OpenJob(Value("a.json")); },
      [](TZREngine& o) { o.SetPlantillaContent(Value("{}")); },
      [](TZREngine& o) {
        o.SetPlantillaContent(Value("{}"));
        o.OpenJob();
      },
  };
  // Each step starts from a fresh facade that holds the missing-file message, then checks that the
  // step clears it.
  for (std::size_t i = 0; i < aDespues.size(); ++i) {
    auto o = TZREngine::New();
    o->OpenJob(Value("falta.json"));
    ASSERT_EQ(o->cLastError, "No se ha encontrado la plantilla: falta.json");
    aDespues[i](*o);
    EXPECT_EQ(o->cLastError, "") << i;
  }
}

// A template file too large to read is handled as an unreadable one: the job
// opens on an empty template and runs without objects. The file is sparse
// (extended by truncate), so its 100 GB take no disk.
TEST(TZREngineTemplateSource, TemplateFileAboveTheSizeLimitIsNotRead) {
  test::CarpetaDeTrabajo oCarpeta;
  // Read, this template would stop the run: it needs a variable nobody sends.
  oCarpeta.Escribir("grande.json",
                    R"({"cFormatVersion":"1","aObjects":[{"cType":"TText","cId":"t","cText":"DATOS.CLIENTE",)"
                    R"("nHeight":4,"nWidth":20}]})");
  // off_t{100} << 30 is 100 × 2^30 bytes. truncate extends the file past the JSON already written,
  // so only its size can keep it from being read.
  ASSERT_EQ(::truncate("grande.json", off_t{100} << 30), 0);

  auto e = TZREngine::New(Value("grande.json"));
  // Over the size limit, GetPlantillaContent returns "" instead of the file's text.
  EXPECT_EQ(e->GetPlantillaContent(), "");
  // Without a job the run makes its own template from the same file.
  EXPECT_NE(e->RunEngine(), nullptr) << e->cLastError;
  e->OpenJob();
  EXPECT_TRUE(e->lJobAbierto);
  EXPECT_EQ(e->cPlantilla, "grande.json");
  EXPECT_EQ(e->cLastError, "");
  ASSERT_TRUE(e->oPlantillaRuntime);
  // With nothing read, the template has no objects and uses no variables, so the run needs no
  // data.
  EXPECT_TRUE(e->oPlantillaRuntime->GetObjetos().Empty());
  EXPECT_TRUE(e->hVariablesUsadas.Empty());
  EXPECT_NE(e->RunEngine(), nullptr) << e->cLastError;
  e->End();
}

TEST(TZREngineTemplateSource, TemplateKinds) {
  const std::string cZr12 = "[Label description]\r\n[Description]\r\nX=1\r\n[Layout]\r\nunits=scm-units\r\n";
  struct Caso {
    std::string cTexto;
    std::string cTipo;
  };
  // JSON is ZRBRISDEL when it is an object with a non-blank cFormatVersion, as text or number, and
  // an aObjects array. A version holding a lone high byte is refused. The older kind needs "[Label
  // description]" or "[List description]" first, after blank lines at most, then [Description],
  // [Layout] and a line that is exactly "units=scm-units" in any case. A blank around "=", a
  // missing units line or a section before the first one each fail.
  const std::vector<Caso> aCasos = {
      {"{\"cFormatVersion\":\"1.0\",\"aObjects\":[]}", "ZRBRISDEL"},
      {"{\"cFormatVersion\":2,\"aObjects\":[{\"cType\":\"TText\"}]}", "ZRBRISDEL"},
      {"{\"cFormatVersion\":\"   \",\"aObjects\":[]}", "DESCONOCIDO"},
      {"{\"cFormatVersion\":\"1.0\",\"aObjects\":{}}", "DESCONOCIDO"},
      {"{\"aObjects\":[]}", "DESCONOCIDO"},
      {"[{\"cFormatVersion\":\"1.0\",\"aObjects\":[]}]", "DESCONOCIDO"},
      {"{\"cFormatVersion\":\"1\xE9\",\"aObjects\":[]}", "DESCONOCIDO"},
      {cZr12, "ZR12"},
      {"\r\n  \n  [List description]  \n[Description]\n[Layout]\nUNITS=SCM-UNITS", "ZR12"},
      {"[Label description]\n[Description]\n[Layout]\n", "DESCONOCIDO"},
      {"[Project]\n[Label description]\n[Description]\n[Layout]\nUNITS=SCM-UNITS", "DESCONOCIDO"},
      {"[Label description]\n[Description]\n[Layout]\nUNITS = SCM-UNITS", "DESCONOCIDO"},
      {"", "DESCONOCIDO"},
  };
  auto e = TZREngine::New();
  for (const Caso& k : aCasos) {
    EXPECT_EQ(e->GetTipoPlantilla(Value(k.cTexto)), k.cTipo) << k.cTexto;
    EXPECT_EQ(e->IsPlantillaZRBrisdel(Value(k.cTexto)), k.cTipo == "ZRBRISDEL") << k.cTexto;
    EXPECT_EQ(e->IsPlantillaZR12(Value(k.cTexto)), k.cTipo == "ZR12") << k.cTexto;
  }
  // A non-text value is always DESCONOCIDO.
  EXPECT_EQ(e->GetTipoPlantilla(Value(5)), "DESCONOCIDO");
  // The older project text is read as host input: a Windows-1252 line.
  const std::string cCp1252 = "[List description]\n[Description]\nName=Informe \xF1\n[Layout]\nUNITS=SCM-UNITS\n";
  EXPECT_TRUE(e->IsPlantillaZR12(Value(cCp1252)));
  // Switching the input to UTF-8 gives the same answer for this Windows-1252 text.
  e->SetEncodingUTF8();
  EXPECT_TRUE(e->IsPlantillaZR12(Value(cCp1252)));
}

// ---- encodings

TEST(TZREngineEncodings, NamesAndAliases) {
  struct Caso {
    Value xNombre;
    std::string cNormal;
  };
  // Names are trimmed and compared without regard to case, with "_" standing for "-". WIN, CP1252
  // and UTF8 are aliases. Any other name, even a real encoding, and any non-text value give "".
  const std::vector<Caso> aCasos = {
      {Value("WIN"), "WINDOWS-1252"},    {Value("windows_1252"), "WINDOWS-1252"},
      {Value(" cp1252 "), "WINDOWS-1252"}, {Value("Windows-1252"), "WINDOWS-1252"},
      {Value("utf8"), "UTF-8"},          {Value("utf_8"), "UTF-8"},
      {Value("UTF-8"), "UTF-8"},         {Value("latin1"), ""},
      {Value("ISO-8859-1"), ""},         {Value("UTF-16"), ""},
      {Value(""), ""},                   {Value(1252), ""},
      {Value(), ""},
  };
  for (const Caso& k : aCasos) EXPECT_EQ(Peer::NormalizarEncoding(k.xNombre), k.cNormal) << test::Expr(k.xNombre);
}

TEST(TZREngineEncodings, RefusedNamesChangeNothingButTheMessage) {
  auto e = TZREngine::New();
  // SetEncoding returns the facade on success and nullptr on refusal. It checks both names before
  // changing either.
  EXPECT_EQ(e->SetEncoding(Value(" cp1252 "), Value("utf8")), e.get());
  EXPECT_EQ(e->cInputEncoding, "WINDOWS-1252");
  EXPECT_EQ(e->cOutputEncoding, "UTF-8");

  EXPECT_EQ(e->SetEncoding(Value("latin1"), Value("UTF-8")), nullptr);
  EXPECT_EQ(e->cEncodingError, "Codificacion no admitida. Use WINDOWS-1252, CP1252, WIN, UTF-8 o UTF8.");
  EXPECT_EQ(e->cInputEncoding, "WINDOWS-1252");
  EXPECT_EQ(e->cOutputEncoding, "UTF-8");
  // A bad second name also leaves the first side unchanged.
  EXPECT_EQ(e->SetEncoding(Value("utf8"), Value("latin1")), nullptr);
  EXPECT_EQ(e->cInputEncoding, "WINDOWS-1252");

  EXPECT_EQ(e->SetInputEncoding(Value("latin1")), nullptr);
  EXPECT_EQ(e->cEncodingError, "Codificacion de entrada no admitida: latin1");
  // A non-text name is shown in the message in its text form, "1252.5".
  EXPECT_EQ(e->SetOutputEncoding(Value::Num(1252.5, 1)), nullptr);
  EXPECT_EQ(e->cEncodingError, "Codificacion de salida no admitida: 1252.5");
  EXPECT_EQ(e->cInputEncoding, "WINDOWS-1252");
  EXPECT_EQ(e->cOutputEncoding, "UTF-8");

  // A success clears the message; each setter changes its own encoding.
  EXPECT_EQ(e->SetInputEncoding(Value("utf_8")), e.get());
  EXPECT_EQ(e->cEncodingError, "");
  EXPECT_EQ(e->cInputEncoding, "UTF-8");
  EXPECT_EQ(e->SetOutputEncoding(Value("win")), e.get());
  EXPECT_EQ(e->cOutputEncoding, "WINDOWS-1252");
  EXPECT_EQ(e->cInputEncoding, "UTF-8");

  e->SetInputEncoding(Value("x"));
  // SetEncodingWIN clears the message that the refused name left.
  e->SetEncodingWIN();
  EXPECT_EQ(e->cEncodingError, "");
  EXPECT_EQ(e->cInputEncoding, "WINDOWS-1252");
  // SetEncodingUTF8 sets both sides, not only the input.
  e->SetEncodingUTF8();
  EXPECT_EQ(e->cInputEncoding, "UTF-8");
  EXPECT_EQ(e->cOutputEncoding, "UTF-8");
}

// ---- value routines

TEST(TZREngineValues, TextForms) {
  struct Caso {
    Value x;
    std::string c;
  };
  // ValueString gives "" for nil and arrays and keeps text untouched. Numbers are written with
  // their stated decimals, so 12.5 with 2 gives "12.50". true gives "1" and false "". Dates are
  // written as YYYYMMDD and timestamps as MM/DD/YY hh:mm:ss.fff, so 3600000 ms after midnight
  // shows as 01:00:00.000.
  const std::vector<Caso> aCasos = {
      {Value(), ""},
      {Value(" a "), " a "},
      {Value::Num(12.5, 2), "12.50"},
      {Value(3), "3"},
      {Value::Num(-0.5, 1), "-0.5"},
      {Value(true), "1"},
      {Value(false), ""},
      {Value(Date::FromYMD(2026, 9, 7)), "20260907"},
      {Value(Timestamp{Date::FromYMD(2026, 9, 7).julian, 3600000}), "09/07/26 01:00:00.000"},
      {A({1}), ""},
  };
  for (const Caso& k : aCasos) EXPECT_EQ(Peer::ValueString(k.x), k.c) << test::Expr(k.x);
}

}  // namespace
}  // namespace zr
