// A whole job through the facade on random template texts with fixed data:
// the input is the template (JSON, or anything the facade takes as template
// content), the data are six detail records and two header variables. The
// job is opened, run (composition, tables, pagination), every page of the
// document is read, its tables are exported as CSV, and the facade is ended.
//
// Nothing may be left behind: the spooled page files go to a private
// temporary folder (TMPDIR), the CSV files to another, and after every input
// both must be empty again, else the target aborts. Inputs of odd length have
// their document spooled before its pages are read.
//
// Bounds, all of them here rather than in the engine, which must accept what
// a host asks: templates above kMaxBytes are skipped; a job stops (through
// the progress callback, which cancels it) once its document has passed
// kMaxPaginas pages. The engine calls the callback at most every half second
// while it places records and pages, so a template that rightly asks for a
// million pages costs about half a second, not the whole job.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/barcodes/TBarcodeUtil.h"
#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Platform.h"
#include "engine/values/Value.h"
#include "exporters/TExportCSV.h"

namespace {

using namespace zr;

constexpr std::size_t kMaxBytes = 8192;
constexpr std::int64_t kMaxPaginas = 200;

std::string gSpool;  // TMPDIR of the engine, with a trailing separator
std::string gCsv;    // where the tables are exported, with a trailing separator

std::string MakeFolder(const char* cPlantilla) {
  std::string cRuta = TempFolder() + cPlantilla;
  if (!::mkdtemp(cRuta.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  return cRuta + "/";
}

std::vector<std::string> Entries(const std::string& cCarpeta) {
  std::vector<std::string> a;
  if (DIR* d = ::opendir(cCarpeta.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") a.push_back(n);
    }
    ::closedir(d);
  }
  return a;
}

void RemoveFolders() {
  for (const std::string& c : {gSpool, gCsv}) {
    for (const std::string& n : Entries(c)) DeleteFile(c + n);
    ::rmdir(c.c_str());
  }
}

Hash Campos(std::initializer_list<std::pair<const char*, Value>> a) {
  Hash h;
  for (const auto& [k, v] : a) h.Set(k, v);
  return h;
}

void EnviarDatos(TZREngine& e) {
  e.SendDataVar("CLIENTE", Campos({{"NOMBRE", Value("Ana \xC3\x91u\xC3\xB1" "ez; \"la\"")},
                                   {"NIF", Value("12345678Z")},
                                   {"DESCUENTO", Value::Num(7.5, 1)}}));
  e.SendDataVar("EMPRESA", Campos({{"NOMBRE", Value("Comercial S.L.")}, {"ALTA", Value(Date::FromYMD(2020, 2, 29))}}));
  static const char* const kTextos[] = {"Tornillo", "Tuerca M8", "", "Arandela \xE2\x82\xAC", "Linea 1\r\nLinea 2",
                                        "Cable 3x2,5 mm"};
  for (int k = 0; k < 6; ++k) {
    e.SendDetalle("LINEAS", Campos({{"CODIGO", Value("ART00" + std::to_string(k + 1))},
                                    {"TEXTO", Value(kTextos[k])},
                                    {"GRUPO", Value(k < 3 ? "A" : "B")},
                                    {"CANTIDAD", Value(k * 3 - 2)},
                                    {"IMPORTE", Value::Num(k * 12.25, 2)},
                                    {"FECHA", Value(Date::FromYMD(2026, 1 + k, 10 + k))},
                                    {"ACTIVO", Value(k % 2 == 0)},
                                    {"NADA", Value()}}));
  }
}

// Reads every item of every page, as a renderer would.
void RecorrerPaginas(TDocumentoRenderizable& oDoc) {
  std::size_t nTexto = 0;
  for (std::int64_t k = 1; k <= oDoc.TotalPaginas(); ++k) {
    const Hash hPagina = oDoc.GetPagina(Value(k));
    const Value* aObjetos = hPagina.Find("objetos");
    if (!aObjetos || !aObjetos->IsArray()) continue;
    for (const Value& i : aObjetos->AsArray()) {
      if (const Hash* h = i.HashIf())
        for (const auto& [clave, valor] : *h) nTexto += clave.size() + (valor.IsText() ? valor.AsText().size() : 0);
    }
  }
  if (nTexto == static_cast<std::size_t>(-1)) std::abort();  // keeps the walk
}

void ExigirVacia(const std::string& cCarpeta, const char* cQue) {
  const std::vector<std::string> a = Entries(cCarpeta);
  if (a.empty()) return;
  std::fprintf(stderr, "%s left behind: %zu file(s), first %s\n", cQue, a.size(), a.front().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TBarcodeUtil::InstalarEnFuncFormulas();
  gSpool = MakeFolder("zr_facade_fuzz_spool_XXXXXX");
  gCsv = MakeFolder("zr_facade_fuzz_csv_XXXXXX");
  ::setenv("TMPDIR", gSpool.c_str(), 1);
  std::atexit(RemoveFolders);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  if (size > kMaxBytes) return 0;
  auto e = TZREngine::New();
  e->Create();
  e->SetEncodingUTF8();
  e->SetPlantillaContent(Value(std::string(reinterpret_cast<const char*>(data), size)));
  e->SetProgressCallback(Value::Fn([](std::span<const Value> a) -> Value {
    return Value(!(a.size() > 2 && a[2].IsNumber() && a[2].Num() > static_cast<double>(kMaxPaginas)));
  }));
  e->OpenJob();
  EnviarDatos(*e);
  e->GetAskStrings();
  e->ValidarDatos();
  TZREngine::DocumentoRef oDoc = e->RunEngine();
  if (oDoc) {
    // Half of the inputs read their pages back from spooled files, which End
    // must delete (a real job spools only from tens of thousands of items).
    if (size % 2 == 1) oDoc->EnablePageSpooling();
    RecorrerPaginas(*oDoc);
    if (!oDoc->GetDataTables().Empty()) {
      auto oCsv = TExportCSV::New();
      oCsv->Create();
      oCsv->lOverwrite = true;
      oCsv->ExportAllTables(Value(ObjectRef(oDoc)), gCsv, "t");
      oCsv->End();
      for (const std::string& n : Entries(gCsv)) DeleteFile(gCsv + n);
      ExigirVacia(gCsv, "CSV export");
    }
  }
  e->CloseJob();
  e->End();
  oDoc.reset();
  ExigirVacia(gSpool, "page files");
  return 0;
}
