# One-time oracle for the golden CSV files beside this script: a strict CSV
# reader must read each file back into the cells the exporter was given.
# Run by hand (python3 check_cells.py) after a golden file changes; the unit
# tests only compare bytes and never run this script.
import csv
import io
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

HEAD = ["Codigo", "Cantidad", "Precio", "Descripción", "Fecha", "Fecha hora",
        "Activo", "Inactivo", "Nulo", "Vacio"]
LEADS = [("ART001", "10", "2,5", "Niño º ª €"),
         ("ART002", "3", "12,75", "Art; especial"),
         ("ART003", "2", "5,0", 'Producto "Especial"'),
         ("ART004", "1", "1,0", "Linea 1\r\nLinea 2"),
         ("ART005", "1", "1,0", "  conserva  ")]


def detail(decimal, date, stamp, yes, no):
    rows = [HEAD]
    for code, qty, price, text in LEADS:
        rows.append([code, qty, price.replace(",", decimal), text, date, stamp, yes, no, "", ""])
    return rows


EXPECTED = {
    "detalle.csv": (";", False, detail(",", "04/08/2026", "04/08/2026 15:30:45", "SI", "NO")),
    "detalle_comillas.csv": (",", False, detail(".", "2026-08-04", "2026-08-04 15:30:45", "true", "false")),
    "resumen_bom.csv": (";", True, [["Base"], ["123,45"]]),
    "large_25.csv": (";", False, [["Id", "Texto", "Importe"]] +
                     [[str(k), "Registro %d" % k, "%d,%02d" % (k // 10, (k % 10) * 10)] for k in range(1, 26)]),
}

THREE_ROWS = (b"C\xc3\xb3digo;Importe;Nota\r\nA1;1,50;Ni\xc3\xb1o\r\n"
              b"A2;-3;\"x;y\"\r\nA3;;\xe2\x82\xac 5\r\n")
THREE_CELLS = [["Código", "Importe", "Nota"], ["A1", "1,50", "Niño"], ["A2", "-3", "x;y"], ["A3", "", "€ 5"]]


def read_cells(data, delimiter, bom):
    assert data.startswith(b"\xef\xbb\xbf") == bom
    text = data.decode("utf-8-sig" if bom else "utf-8")
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, strict=True))


failures = 0
for name, (delimiter, bom, cells) in EXPECTED.items():
    with open(os.path.join(HERE, name), "rb") as f:
        got = read_cells(f.read(), delimiter, bom)
    if got != cells:
        failures += 1
        print("MISMATCH", name, got, cells)
for bom in (False, True):
    data = (b"\xef\xbb\xbf" if bom else b"") + THREE_ROWS
    if read_cells(data, ";", bom) != THREE_CELLS:
        failures += 1
        print("MISMATCH three rows", bom)
print("ok" if failures == 0 else "failures: %d" % failures)
sys.exit(1 if failures else 0)
