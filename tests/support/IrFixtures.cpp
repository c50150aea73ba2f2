// IrFixtures.cpp - TESTIR and LARGEIR.
#include "tests/support/IrFixtures.h"

#include <initializer_list>

#include "engine/values/TextForms.h"

namespace zr {

// The field name doubles as the column's "cId", so two columns on one field share an id.
Hash COLUMN(const std::string& cTitle, const std::string& cField, const std::string& cType) {
  Hash hColumn;
  hColumn.Set("cId", Value(cField));
  hColumn.Set("cTitle", Value(cTitle));
  hColumn.Set("cField", Value(cField));
  hColumn.Set("cType", Value(cType));
  return hColumn;
}

Date TestIrDate() { return Date::FromYMD(2026, 8, 4); }

Timestamp TestIrTimestamp() {
  // The time part is in milliseconds since midnight: 15 h 30 min 45 s is 55845 s, which is
  // 55845000 ms.
  return Timestamp{TestIrDate().julian, ((15 * 60 + 30) * 60 + 45) * 1000};
}

namespace {

Hash Page() {
  Hash hPage;
  hPage.Set("objetos", Value(Array()));
  return hPage;
}

Array Columns(std::initializer_list<Hash> aList) {
  Array aColumns;
  for (const Hash& h : aList) aColumns.Add(Value(h));
  return aColumns;
}

// Each row adds its values in the same order as these ten columns, so cell i belongs to column i.
Hash DetailTable() {
  Array aColumns = Columns({
      COLUMN("Codigo", "codigo", "C"),
      COLUMN("Cantidad", "cantidad", "N"),
      COLUMN("Precio", "precio", "N"),
      COLUMN("Descripci\xF3n", "descripcion", "C"),  // Windows-1252 o acute
      COLUMN("Fecha", "fecha", "D"),
      COLUMN("Fecha hora", "fecha_hora", "T"),
      COLUMN("Activo", "activo", "L"),
      COLUMN("Inactivo", "inactivo", "L"),
      COLUMN("Nulo", "nulo", "U"),
      COLUMN("Vacio", "vacio", "C"),
  });
  // One row's varying values; every other cell is the same in each row.
  struct Lead {
    const char* cCodigo;
    int nCantidad;
    double nPrecio;
    // These are the display decimals of the price, so 2.5 with 1 shows one decimal and 12.75 with
    // 2 shows two.
    int nDecimales;
    const char* cDescripcion;
  };
  // The texts hold separators, quotes, an embedded CR LF and leading and trailing blanks, which an
  // exporter has to keep or escape.
  static const Lead kLeads[] = {
      {"ART001", 10, 2.5, 1, "Ni\xF1o \xBA \xAA \x80"},  // n tilde, ordinals, euro sign
      {"ART002", 3, 12.75, 2, "Art; especial"},
      {"ART003", 2, 5.0, 1, "Producto \"Especial\""},
      {"ART004", 1, 1.0, 1, "Linea 1\r\nLinea 2"},
      {"ART005", 1, 1.0, 1, "  conserva  "},
  };
  Array aRows;
  for (const Lead& r : kLeads) {
    Array aRow;
    aRow.Add(Value(r.cCodigo));
    aRow.Add(Value(r.nCantidad));
    aRow.Add(Value::Num(r.nPrecio, r.nDecimales));
    aRow.Add(Value(r.cDescripcion));
    aRow.Add(Value(TestIrDate()));
    aRow.Add(Value(TestIrTimestamp()));
    aRow.Add(Value(true));
    aRow.Add(Value(false));
    // The nil and empty-text cells fill the "U" column and the empty "C" column.
    aRow.Add(Value());
    aRow.Add(Value(""));
    aRows.Add(Value(aRow));
  }
  Hash hTable;
  hTable.Set("cId", Value("detail"));
  hTable.Set("cName", Value("Detalle de ventas"));
  hTable.Set("aColumns", Value(aColumns));
  hTable.Set("aRows", Value(aRows));
  // This matches the five rows of kLeads; it is set by hand, so it must change if rows are added.
  hTable.Set("nRecordCount", Value(5));
  return hTable;
}

Hash SummaryTable() {
  Array aRow;
  aRow.Add(Value::Num(123.45, 2));
  Array aRows;
  aRows.Add(Value(aRow));
  Hash hTable;
  hTable.Set("cId", Value("summary"));
  hTable.Set("cName", Value("Resumen IVA"));
  // The single number keeps its two display decimals.
  hTable.Set("aColumns", Value(Columns({COLUMN("Base", "base", "N")})));
  hTable.Set("aRows", Value(aRows));
  hTable.Set("nRecordCount", Value(1));
  return hTable;
}

}  // namespace

// Each call builds new pages and tables, so changes a test makes do not reach later callers.
Hash TESTIR() {
  Array aPages;
  aPages.Add(Value(Page()));
  aPages.Add(Value(Page()));
  Array aTables;
  aTables.Add(Value(DetailTable()));
  aTables.Add(Value(SummaryTable()));
  Hash hIr;
  hIr.Set("paginas", Value(aPages));
  hIr.Set("aDataTables", Value(aTables));
  return hIr;
}

Hash LARGEIR(std::int64_t n) {
  Array aRows;
  // An n of zero or less reserves nothing and adds no rows, while "nRecordCount" below still
  // carries n as given.
  aRows.Reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  const Number nTen{10.0, 0};
  for (std::int64_t k = 1; k <= n; ++k) {
    const Number nK{static_cast<double>(k), 0};
    Array aRow;
    aRow.Reserve(3);
    aRow.Add(Value(nK));
    // The text is built from the whole-number form of k, so row 3 gets "Registro 3".
    aRow.Add(Value("Registro " + WholeNumberText(nK.value)));
    aRow.Add(Value(Number::Divide(nK, nTen)));
    aRows.Add(Value(aRow));
  }
  Hash hTable;
  hTable.Set("cId", Value("large"));
  hTable.Set("cName", Value("Grande"));
  Array aColumns;
  aColumns.Add(Value(COLUMN("Id", "id", "N")));
  aColumns.Add(Value(COLUMN("Texto", "texto", "C")));
  aColumns.Add(Value(COLUMN("Importe", "importe", "N")));
  hTable.Set("aColumns", Value(aColumns));
  hTable.Set("aRows", Value(aRows));
  // The count is the requested n, not the number of rows counted again.
  hTable.Set("nRecordCount", Value(n));
  Array aTables;
  aTables.Add(Value(hTable));
  Hash hIr;
  hIr.Set("aDataTables", Value(aTables));
  return hIr;
}

}  // namespace zr
