// TrabajoUltimaPagina.h - the jobs of the last-page tests: a table over the
// records N = 1, 2, ... with AMT 10, whose footer shows a grand total only
// on the last page; a job's pages read back as the texts of their items, and
// a checker that says what is wrong with them: every record once and in
// order, each record's TALL line after it, the running total on every page,
// the grand total once on each document's last page, "Continued" on the
// others when the template has it, the page numbers, and the table's lines
// one below the other inside its box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/values/Value.h"

namespace zr::ultima {

using Paginas = std::vector<std::vector<std::string>>;

struct Resultado {
  Paginas paginas;                                              // the texts of each page's items, in order
  std::vector<std::string> json;                                // each page as JSON
  std::vector<std::vector<std::pair<double, double>>> franjas;  // y and height of the table's texts
  Hash diag;                                                    // the pagination diagnostics
  std::string cModo;
  std::string cError;
  std::int64_t nRuns = 0;  // page runs over every pass
};

// Runs the template over the records N = 1 .. aT.size(), AMT 10 and T = aT[i]
// (T = 1 shows the record's TALL line). aClaves gives K per record, and so
// the logical documents, or is empty: one document, no K.
Resultado Ejecutar(const std::string& cPlantilla, const std::vector<int>& aT, const std::vector<int>& aClaves = {});

// T = 1 for the last record of each document when lTall, else 0 throughout.
std::vector<int> TallAlFinal(std::size_t n, const std::vector<int>& aClaves, bool lTall);

std::string Mostrar(const Paginas& p);

// What the pages show besides their records.
struct Esperado {
  bool lPartir = false;        // a record's TALL may start the page after its record
  bool lContinuado = false;    // 'Continued' below the total on every page but the last
  bool lTotalPaginas = true;   // 'Pages ' + the document's page count beside 'Page ' + k
  bool lPaginaDe = false;      // 'Page k of m' in place of both
};

// The pages of each document, as positions in r.paginas: each document
// starts at its page 1.
std::vector<std::vector<std::size_t>> PaginasPorDocumento(const Resultado& r);

// What is wrong with the pages of the records aT (keys as for Ejecutar).
std::vector<std::string> Defectos(const Resultado& r, const std::vector<int>& aT, const std::vector<int>& aClaves,
                                  const Esperado& e = {});

// What the diagnostics misreport: nPartidas is the number of splits of the
// last page the pages show.
std::vector<std::string> DefectosDiagnostico(const Resultado& r, std::int64_t nPartidas, std::size_t n, bool lLogico);

// The documents whose last page holds no line of a record: the splits of
// two passes.
std::int64_t DocumentosSinRegistroAlFinal(const Resultado& r);

// The pages r has beyond base: the splits of a single pass, base being the
// same job without the last-page line.
std::int64_t PaginasGanadas(const Resultado& r, const Resultado& base);

// The digest and page runs a fixture under tests/data holds for each case
// (its first three columns, by case name).
std::map<std::string, std::pair<std::string, std::string>> Grabados(std::string_view cFichero);

// FNV-1a 64 of the pages' JSON, as 16 hexadecimal digits.
std::string Digesto(const std::vector<std::string>& aPaginas);

}  // namespace zr::ultima
