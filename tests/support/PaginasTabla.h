// PaginasTabla.h - page runs of one table, or of several tables on the same
// records, carried over the way the page-by-page generation carries them:
// record base, accumulators, continuation points and each table's own place
// pass from one run to the next, and the runs stop when one consumes nothing
// and moves no continuation point and no table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/tables/TTable.h"
#include "engine/values/TextForms.h"
#include "engine/values/Value.h"
#include "tests/support/ContextoPrueba.h"

namespace zr::tabla {

struct PaginaTabla {
  Array items;
  Array avisos;
  long consumed = 0;
  Hash continuations;  // after the run
};

class PaginadorTabla {
 public:
  PaginadorTabla(std::shared_ptr<TTable> table, Array records, Hash extraOptions = Hash())
      : tables_{std::move(table)}, records_(std::move(records)), extra_(std::move(extraOptions)) {}
  // Several tables composed in this order in every run.
  PaginadorTabla(std::vector<std::shared_ptr<TTable>> tables, Array records, Hash extraOptions = Hash())
      : tables_(std::move(tables)), records_(std::move(records)), extra_(std::move(extraOptions)) {}

  // One page run from the current base.
  PaginaTabla Run() {
    Hash options;
    for (const auto& [k, v] : extra_) options.Set(k, v);
    options.Set("nRegistroBase", static_cast<std::int64_t>(base_));
    options.Set("nTotalRegistrosRuntime", static_cast<std::uint64_t>(records_.Len()));
    options.Set("aRegistrosDetalleRuntime", records_);
    options.Set("lRegistrosDetalleGlobalRuntime", true);
    options.Set("hAcumuladoresIniciales", acc_);
    options.Set("hContinuacionesTabla", cont_);
    options.Set("hEstadosTabla", places_);
    options.Set("lOmitirResetInicialAcumuladores", !acc_.Empty());
    prueba::Entorno e(options);
    TContextoEjecucion& c = e.Creado();
    PaginaTabla page;
    for (const auto& table : tables_) {
      const Value items = table->GenerarRenderizable(&c);
      if (items.IsArray()) {
        for (const Value& i : items.AsArray()) page.items.Add(i);
      }
    }
    page.avisos = c.GetAvisos().Clone();
    page.consumed = std::max(0L, c.GetRegistrosDetalleConsumidosRuntime());
    acc_ = c.GetAcumuladores().Clone();
    cont_ = c.GetContinuacionesTabla();
    places_ = c.GetEstadosTabla();
    page.continuations = cont_.Clone();
    base_ += page.consumed;
    ++runs_;
    return page;
  }

  // Runs until every record is consumed or a run makes no progress.
  std::vector<PaginaTabla> RunAll(int maxRuns = 1000) {
    std::vector<PaginaTabla> pages;
    while (base_ < static_cast<long>(records_.Len()) && runs_ < maxRuns) {
      const std::string before = ExpressionText(Value(cont_));
      const Hash placesBefore = places_;
      const long baseBefore = base_;
      pages.push_back(Run());
      if (pages.back().consumed == 0 && (cont_.Empty() || ExpressionText(Value(cont_)) == before) &&
          !Moved(placesBefore, baseBefore)) {
        break;
      }
    }
    return pages;
  }

  long base() const { return base_; }
  // The first record each table has not printed, by table id.
  long Next(const char* id) const {
    const Value place = places_.Get(id);
    return place.IsHash() ? static_cast<long>(place.AsHash().Get("nSiguiente").Num()) : -1;
  }

 private:
  // Some table is at another record than before the run (a table new to
  // the run was at its base).
  bool Moved(const Hash& before, long base) const {
    for (const auto& [id, place] : places_) {
      const Value was = before.Get(id);
      const double from = was.IsHash() ? was.AsHash().Get("nSiguiente").Num() : static_cast<double>(base);
      if (place.AsHash().Get("nSiguiente").Num() != from) return true;
    }
    return false;
  }

  std::vector<std::shared_ptr<TTable>> tables_;
  Array records_;
  Hash extra_;
  long base_ = 0;
  int runs_ = 0;
  Hash acc_;
  Hash cont_;
  Hash places_;
};

// The ids of the items, in order.
inline std::vector<std::string> ItemIds(const Array& items) {
  std::vector<std::string> out;
  for (const Value& i : items) {
    if (i.IsHash() && i.AsHash().Get("id").IsText()) out.push_back(i.AsHash().Get("id").AsText());
  }
  return out;
}

// The record positions K of the items "<T>_<section>_r<K>_line_<L>", in order.
inline std::vector<long> LineRecords(const Array& items, const std::string& prefix) {
  std::vector<long> out;
  for (const std::string& id : ItemIds(items)) {
    if (id.rfind(prefix, 0) != 0) continue;
    const std::size_t line = id.find("_line_", prefix.size());
    if (line == std::string::npos || id.find("_border") != std::string::npos) continue;
    out.push_back(std::stol(id.substr(prefix.size(), line - prefix.size())));
  }
  return out;
}

}  // namespace zr::tabla
