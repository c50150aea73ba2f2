// TTableExport.cpp - the table's data as an exportable grid: one column per
// detail cell, one row per detail record with a visible detail line.
#include <string>
#include <vector>

#include "engine/tables/ContextoTabla.h"
#include "engine/tables/TTable.h"
#include "engine/values/TextForms.h"

namespace zr {

// The key is chosen by the content type. A text takes "cText" when that key exists, even if it is
// empty, and "cFormula" otherwise. Barcodes take "cContent" and images take "cSource". Any other
// type gives an empty formula.
std::string TTable::ExportCellFormula(const Value& hCell) {
  const Value content = HGet(hCell, "hContent");
  const Value object = HGet(content, "hObject");
  const std::string kind = StringValue(HGet(content, "cType"));
  const char* key = nullptr;
  if (kind == "TText") {
    key = HHas(object, "cText") ? "cText" : "cFormula";
  } else if (kind == "TBarcode") {
    key = "cContent";
  } else if (kind == "TImage") {
    key = "cSource";
  }
  return key ? StringValue(HGet(object, key, "")) : std::string();
}

// Only a plain field path made of letters, digits, '_' and '.' yields a name, and the part after
// the last dot is returned as written. For example, "CLIENTES.Nombre" gives "Nombre" and "A + B"
// gives "".
std::string TTable::ExportFieldName(const Value& cFormula) {
  if (!cFormula.IsText()) return "";
  const std::string_view f = Trim(cFormula.AsText());
  for (const char c : f) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.')) return "";
  }
  const std::size_t dot = f.rfind('.');
  return std::string(dot == std::string_view::npos ? f : f.substr(dot + 1));
}

// Falls back to the field name when there is no header cell, the formula is blank, or the
// evaluated result is not non-blank text.
std::string TTable::ExportHeaderTitle(const Value& hHeaderCell, const std::string& cField, ContextoTabla& ctx) {
  const std::string formula(Trim(ExportCellFormula(hHeaderCell)));
  if (!hHeaderCell.IsHash() || formula.empty()) return cField;
  const Value v = ctx.EvaluarFormula(Value(ExportCellFormula(hHeaderCell)));
  if (v.IsText() && !Trim(v.AsText()).empty()) return std::string(Trim(v.AsText()));
  return cField;
}

Hash TTable::GenerarDatosExportables(Object* oContext) {
  ContextoTabla ctx(oContext);
  // The sections are normalised afresh here rather than read from RunSections' cache.
  const Hash sections = NormalizeSections();
  // Header cells are flattened across all header lines, and the nth detail cell is titled by the
  // nth header cell.
  std::vector<Value> headerCells;
  for (const Value& line : AsArray(HGet(sections.Get("header"), "aLines"))) {
    for (const Value& cell : AsArray(HGet(line, "aCells"))) headerCells.push_back(cell);
  }
  const Array detailLines = AsArray(HGet(sections.Get("detail"), "aLines"));

  Array columns;
  std::vector<std::string> formulas;
  for (const Value& line : detailLines) {
    for (const Value& cell : AsArray(HGet(line, "aCells"))) {
      // n is the 1-based column number used in the column's id.
      const std::size_t n = formulas.size() + 1;
      const std::string formula = ExportCellFormula(cell);
      const std::string field = ExportFieldName(Value(formula));
      Hash column;
      column.Set("cId", "column_" + std::to_string(n));
      column.Set("cTitle", ExportHeaderTitle(n <= headerCells.size() ? headerCells[n - 1] : Value(), field, ctx));
      column.Set("cField", field);
      column.Set("cFormula", formula);
      // The type stays "U" until the first non-nil value in this column gives it that value's kind
      // code.
      column.Set("cType", "U");
      columns.Add(Value(column));
      formulas.push_back(formula);
    }
  }

  Array rows;
  const Array records = TablePreviewRecords(ctx);
  const long total = static_cast<long>(records.Len());
  // Each detail line's visibility is found once per record and then reused for every cell of that
  // line.
  std::vector<char> visible(detailLines.Len());
  for (long j = 0; j < total; ++j) {
    const Value& record = records[static_cast<std::size_t>(j)];
    // Records that are not hashes, or whose variables fail to push, are skipped without a matching
    // pop.
    if (!record.IsHash() || !PushRecordVariables(ctx, record, j, total, records)) continue;
    bool any = false;
    for (std::size_t i = 0; i < detailLines.Len(); ++i) {
      const Hash line = AsHash(detailLines[i]);
      const long index = static_cast<long>(i);
      visible[i] = TableLineVisible(line, index, "detail", ctx) && !TableLineSuppressed(line, index, "detail", ctx);
      any = any || visible[i];
    }
    // A record with no visible detail line produces no row.
    if (any) {
      Array row;
      std::size_t n = 0;
      for (std::size_t i = 0; i < detailLines.Len(); ++i) {
        const std::size_t cells = AsArray(HGet(detailLines[i], "aCells")).Len();
        // n walks every detail cell in the same order as columns and formulas, so formulas[n]
        // belongs to columns[n].
        for (std::size_t c = 0; c < cells; ++c, ++n) {
          Value v;
          // Cells of hidden lines stay nil, and a blank formula gives empty text without being
          // evaluated.
          if (visible[i]) v = IsBlankText(formulas[n]) ? Value("") : ctx.EvaluarFormula(Value(formulas[n]));
          Hash column = columns[n].AsHash();
          Value& type = *column.Find("cType");
          if (!v.IsNil() && type.AsText() == "U") type = Value(std::string(1, v.KindCode()));
          row.Add(v);
        }
      }
      rows.Add(Value(row));
    }
    // Every pushed record is popped, whether or not it produced a row.
    PopRecordVariables(ctx);
  }

  Hash table;
  const std::string id = StringValue(cId);
  const std::string name = StringValue(cName);
  table.Set("cId", id);
  // The name falls back to the id when it is blank.
  table.Set("cName", Trim(name).empty() ? id : name);
  table.Set("aColumns", columns);
  table.Set("aRows", rows);
  table.Set("nRecordCount", static_cast<std::uint64_t>(rows.Len()));
  // These three flags are always false in this grid.
  table.Set("lHasGroupHeaders", false);
  table.Set("lHasGroupFooters", false);
  table.Set("lHasTotals", false);
  return table;
}

}  // namespace zr
