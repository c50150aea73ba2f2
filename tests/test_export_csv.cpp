// test_export_csv.cpp - the acceptance program: the executable's entry point.
//
// Exports two hand-built IR documents as CSV, runs one complete engine job (a
// one-table template with 12 detail records sent as Windows-1252) and exports
// its exportable table, printing one line per check. It writes
// "test_export_csv_result.log" beside the executable ("OK", or "ERROR:" and
// the number of failed checks, without a line break) and exits with 0 when
// every check passed, else 1. Its files go to the "csv_output" folder beside
// the executable; earlier ones are deleted first, so runs never depend on
// each other.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "engine/values/Value.h"
#include "exporters/TExportCSV.h"
#include "tests/support/IrFixtures.h"
#include "tests/support/TrabajoAceptacion.h"

namespace zr {
namespace {

// Console lines go out as bytes, unchanged: a line break, then the text.
void PrintLine(std::string_view cText) {
  std::string cLine = "\n";
  cLine.append(cText);
  std::fwrite(cLine.data(), 1, cLine.size(), stdout);
  std::fflush(stdout);
}

int ASSERTTRUE(std::string_view cName, bool lOk, std::string_view cDetail) {
  if (lOk) {
    PrintLine("OK: " + std::string(cName));
    return 0;
  }
  std::string cLine = "ERROR: " + std::string(cName);
  if (!cDetail.empty()) {
    cLine += " -> ";
    cLine.append(cDetail);
  }
  PrintLine(cLine);
  return 1;
}

// Equality of one kind and one value, as the language's exact comparison.
bool ExactlyEqual(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Logical: return a.AsLogical() == b.AsLogical();
    case Kind::Number: return a.AsNumber().value == b.AsNumber().value;
    case Kind::Text: return a.AsText() == b.AsText();
    default: return ExpressionText(a) == ExpressionText(b);
  }
}

int ASSERTEQUAL(std::string_view cName, const Value& xActual, const Value& xExpected) {
  return ASSERTTRUE(cName, ExactlyEqual(xActual, xExpected),
                    "actual=" + ExpressionText(xActual) + ", esperado=" + ExpressionText(xExpected));
}

std::int64_t COUNTOCCURRENCES(std::string_view cHaystack, std::string_view cPart) {
  if (cPart.empty()) return 0;
  std::int64_t n = 0;
  for (std::size_t at = cHaystack.find(cPart); at != std::string_view::npos;
       at = cHaystack.find(cPart, at + cPart.size())) {
    ++n;
  }
  return n;
}

std::string HEXPREFIX(std::string_view cBytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string cOut;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto b = i < cBytes.size() ? static_cast<unsigned char>(cBytes[i]) : 0u;
    if (i > 0) cOut += ' ';
    cOut += kDigits[b >> 4];
    cOut += kDigits[b & 0x0F];
  }
  return cOut;
}

void DELETEIFEXISTS(const std::string& cPath) {
  if (FileExists(cPath)) DeleteFile(cPath);
}

bool StartsWithBom(std::string_view cContent) {
  return cContent.substr(0, 3) == "\xEF\xBB\xBF";
}

bool Contains(std::string_view cContent, std::string_view cPart) {
  return cContent.find(cPart) != std::string_view::npos;
}

// Whether every row of a CSV content ends in CR LF: outside quoted fields
// each line break is a CR LF, and the content ends with one.
bool RowsEndInCrLf(std::string_view cContent) {
  bool lQuoted = false;
  for (std::size_t i = 0; i < cContent.size(); ++i) {
    const char c = cContent[i];
    if (c == '"') {
      lQuoted = !lQuoted;  // a doubled quote closes and reopens
    } else if (!lQuoted && c == '\r') {
      if (i + 1 >= cContent.size() || cContent[i + 1] != '\n') return false;
      ++i;
    } else if (!lQuoted && c == '\n') {
      return false;
    }
  }
  return !lQuoted && cContent.ends_with("\r\n");
}

// The value under a key of a hash; nil for anything else.
Value Field(const Value& h, std::string_view cKey) {
  const Hash* p = h.HashIf();
  return p ? p->Get(cKey) : Value();
}

// The 1-based element of an array; nil for anything else.
Value Item(const Value& a, std::size_t n) {
  const Array* p = a.ArrayIf();
  return p && n >= 1 && n <= p->Len() ? (*p)[n - 1] : Value();
}

int MAIN() {
  const std::string cFolder = ExecutableFolder() + "csv_output";
  const std::string cSep(1, kPathSeparator);
  const std::string cDetalle = cFolder + cSep + "detalle.csv";
  const std::string cBom = cFolder + cSep + "bom.csv";
  const std::string cLarge = cFolder + cSep + "large.csv";
  const std::string cSemantic = cFolder + cSep + "semantic_win.csv";

  Hash ir = TESTIR();
  auto oExporter = TExportCSV::New();
  oExporter->Create();
  TExportCSV& ex = *oExporter;

  const std::string cShortTitle = Cp1252ToUtf8("Descripci\xF3n");
  const std::string cLongTitle = Cp1252ToUtf8("Descripci\xF3n art\xED" "culo n\xBA (\x80)");
  const std::string cSpecial = Cp1252ToUtf8("Ni\xF1o \xBA \xAA \x80");
  int nFailures = 0;
  std::int64_t nLastRow = 0;

  // The process code page: the engine keeps its texts as bytes and console
  // lines are written unchanged, so there is nothing to select on this platform.

  MakeDirectory(cFolder);
  for (const std::string& cPath :
       {cDetalle, cBom, cLarge, cSemantic, cFolder + cSep + "informe_Detalle_de_ventas.csv",
        cFolder + cSep + "informe_Resumen_IVA.csv"}) {
    DELETEIFEXISTS(cPath);
  }

  ex.lOverwrite = true;
  // Each operation runs before its message is read: an export replaces the
  // message it would otherwise leave a check holding.
  bool lOk = ex.ExportTable(ir, "detail", cDetalle);
  nFailures += ASSERTTRUE("exporta una tabla", lOk, ex.GetLastError());
  std::string cContent = ReadFile(cDetalle);
  nFailures += ASSERTTRUE("UTF-8 sin BOM", !StartsWithBom(cContent), HEXPREFIX(cContent));
  nFailures += ASSERTTRUE("cabecera con acento en UTF-8", Contains(cContent, cShortTitle), cContent);
  nFailures += ASSERTTRUE("\xC3\xB1, \xC2\xBA, \xC2\xAA y euro en UTF-8", Contains(cContent, cSpecial), cContent);
  nFailures += ASSERTTRUE("separador y decimal", Contains(cContent, "ART001;10;2,5"), cContent);
  nFailures += ASSERTTRUE("campo con separador entre comillas", Contains(cContent, "\"Art; especial\""), cContent);
  nFailures += ASSERTTRUE("comillas internas duplicadas",
                          Contains(cContent, "\"Producto \"\"Especial\"\"\""), cContent);
  nFailures += ASSERTTRUE("saltos de linea entre comillas", Contains(cContent, "\"Linea 1\r\nLinea 2\""),
                          cContent);
  nFailures += ASSERTTRUE("espacios extremos entre comillas", Contains(cContent, "\"  conserva  \""), cContent);
  nFailures += ASSERTTRUE("fecha", Contains(cContent, "04/08/2026"), cContent);
  nFailures += ASSERTTRUE("fecha y hora", Contains(cContent, "04/08/2026 15:30:45"), cContent);
  nFailures += ASSERTTRUE("logicos", Contains(cContent, ";SI;NO;"), cContent);
  nFailures += ASSERTTRUE("NIL y cadena vacia", Contains(cContent, ";NO;;"), cContent);
  nFailures += ASSERTTRUE("CRLF", Contains(cContent, "\r\n") && RowsEndInCrLf(cContent), "");
  nFailures += ASSERTEQUAL("tabla multipagina no duplica registros",
                           Value(COUNTOCCURRENCES(cContent, "ART00")), Value(5));

  ex.lUtf8Bom = true;
  lOk = ex.ExportTable(ir, "summary", cBom);
  nFailures += ASSERTTRUE("BOM opcional", lOk, ex.GetLastError());
  const std::string cBomContent = ReadFile(cBom);
  nFailures += ASSERTTRUE("BOM EF BB BF cuando se solicita", cBomContent.substr(0, 3) == "\xEF\xBB\xBF",
                          HEXPREFIX(cBomContent));

  ex.lUtf8Bom = false;
  ex.lOverwrite = false;
  lOk = !ex.ExportTable(ir, "detail", cDetalle);
  nFailures += ASSERTTRUE("evita sobrescritura sin autorizacion", lOk, ex.GetLastError());
  lOk = ex.ExportAllTables(ir, cFolder, "informe");
  nFailures += ASSERTTRUE("exporta todas las tablas", lOk, ex.GetLastError());
  nFailures += ASSERTTRUE("un archivo seguro por tabla",
                          FileExists(cFolder + cSep + "informe_Detalle_de_ventas.csv") &&
                              FileExists(cFolder + cSep + "informe_Resumen_IVA.csv"),
                          "");
  Hash hEmpty;
  hEmpty.Set("aDataTables", Array());
  lOk = !ex.ExportAllTables(hEmpty, cFolder, "vacio");
  nFailures += ASSERTTRUE("informe sin tablas", lOk, ex.GetLastError());

  ex.lOverwrite = true;
  ex.SetProgressCallback(Value::Fn([&nLastRow](std::span<const Value> args) -> Value {
    auto number = [&args](std::size_t i) { return i < args.size() && args[i].IsNumber() ? args[i].AsNumber().value : 0.0; };
    nLastRow = static_cast<std::int64_t>(number(0));
    return Value(number(2) + number(3) >= 2);
  }));
  lOk = ex.ExportTable(LARGEIR(20000), "large", cLarge);
  nFailures += ASSERTTRUE("informe grande secuencial", lOk, ex.GetLastError());
  nFailures += ASSERTEQUAL("progreso por registro", Value(nLastRow), Value(20000));
  const std::int64_t nLargeSize = static_cast<std::int64_t>(ReadFile(cLarge).size());
  nFailures += ASSERTTRUE("archivo grande creado", nLargeSize > 200000, WholeNumberText(static_cast<double>(nLargeSize)));

  std::vector<std::string> aTextos;
  for (int k = 1; k <= 12; ++k) aTextos.push_back("Linea " + WholeNumberText(k));
  auto oFacade = SEMANTICENGINE(aTextos);
  const TZREngine::DocumentoRef oDocument = oFacade->RunEngine();
  const Value xDocument = oDocument ? Value(ObjectRef(oDocument)) : Value();
  const Array aTables = oDocument ? oDocument->GetDataTables() : Array();
  const std::int64_t nPages = oDocument ? oDocument->TotalPaginas() : 0;
  nFailures += ASSERTTRUE("el caso semantico genera varias paginas", oDocument && nPages > 1, "");
  nFailures += ASSERTEQUAL("IR contiene una tabla semantica", Value(static_cast<std::int64_t>(aTables.Len())),
                           Value(1));
  // Without an exportable table the checks below compare nil and fail.
  const Value hTable = aTables.Len() > 0 ? aTables[0] : Value();
  const Value hColumn = Item(Field(hTable, "aColumns"), 1);
  const Value aRows = Field(hTable, "aRows");
  nFailures += ASSERTEQUAL("tabla semantica interna declarada UTF-8", Field(hTable, "cEncoding"), Value("UTF-8"));
  nFailures += ASSERTEQUAL("titulo visible conservado", Field(hColumn, "cTitle"), Value(cLongTitle));
  nFailures += ASSERTEQUAL("campo conservado", Field(hColumn, "cField"), Value("TEXTO"));
  nFailures += ASSERTEQUAL("filas reales sin repeticion de paginas",
                           Value(static_cast<std::int64_t>(aRows.IsArray() ? aRows.AsArray().Len() : 0)), Value(12));
  nFailures += ASSERTEQUAL("formula evaluada en IR", Item(Item(aRows, 12), 1), Value("Linea 12"));

  ex.lUtf8Bom = false;
  ex.lOverwrite = true;
  lOk = ex.ExportTable(xDocument, "semantic_table", cSemantic);
  nFailures += ASSERTTRUE("exporta la tabla del motor", lOk, ex.GetLastError());
  cContent = ReadFile(cSemantic);
  nFailures += ASSERTTRUE("exportacion del motor sin BOM", !StartsWithBom(cContent), HEXPREFIX(cContent));
  nFailures += ASSERTTRUE("titulo Windows compatible con LibreOffice en UTF-8", Contains(cContent, cLongTitle),
                          HEXPREFIX(cContent));
  nFailures += ASSERTTRUE("exportacion del motor sin doble conversion",
                          !Contains(cContent, Cp1252ToUtf8(cLongTitle)), cContent);

  oFacade->End();
  oExporter->End();

  const std::string cResultFile = ExecutableFolder() + "test_export_csv_result.log";
  if (nFailures == 0) {
    WriteFile(cResultFile, "OK");
    PrintLine("OK: TExportCSV tipos, UTF-8, escapado, tablas multiples y volumen");
    return 0;
  }
  const std::string cCount = WholeNumberText(nFailures);
  WriteFile(cResultFile, "ERROR:" + cCount);
  PrintLine("ERROR: fallos=" + cCount);
  return 1;
}

}  // namespace
}  // namespace zr

int main() { return zr::MAIN(); }
