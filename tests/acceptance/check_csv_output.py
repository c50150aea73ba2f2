#!/usr/bin/python3
"""Reads every CSV file the acceptance program wrote with Python's csv module.

Usage: check_csv_output.py <csv_output folder>
Each file must parse strictly with ";" as the delimiter; semantic_win.csv must
hold 13 rows: the title, then "Linea 1" to "Linea 12".
"""
import csv
import os
import sys

folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n.endswith(".csv"))
expected = {"detalle.csv", "bom.csv", "large.csv", "semantic_win.csv",
            "informe_Detalle_de_ventas.csv", "informe_Resumen_IVA.csv"}
missing = expected - set(names)
if missing:
    sys.exit(f"missing files: {sorted(missing)}")
rows_by_file = {}
for name in names:
    with open(os.path.join(folder, name), newline="", encoding="utf-8-sig") as f:
        rows_by_file[name] = list(csv.reader(f, delimiter=";", strict=True))
semantic = rows_by_file["semantic_win.csv"]
want = [["Descripci\u00f3n art\u00edculo n\u00ba (\u20ac)"]] + [[f"Linea {k}"] for k in range(1, 13)]
if semantic != want:
    sys.exit(f"semantic_win.csv: {semantic!r}")
detail = rows_by_file["detalle.csv"]
if len(detail) != 6 or detail[1][:4] != ["ART001", "10", "2,5", "Ni\u00f1o \u00ba \u00aa \u20ac"]:
    sys.exit(f"detalle.csv: {detail[:2]!r}")
if len(rows_by_file["large.csv"]) != 20001:
    sys.exit("large.csv: wrong row count")
print(f"{len(names)} CSV files read back")
