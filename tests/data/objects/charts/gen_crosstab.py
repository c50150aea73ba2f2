#!/usr/bin/python3
"""Makes the crosstab fixture: generated records and their sums by pandas.

Run once with Debian's /usr/bin/python3 (python3-pandas):
  /usr/bin/python3 gen_crosstab.py
records.tsv: ANIO, MES, IMPORTE per record (fixed seed).
expected.tsv: row key, column key, sum; the detail cells come from a pandas
pivot table, the "Total" row, column and corner from its margins.
"""
import random
import pandas as pd

random.seed(20261214)
rows = []
for _ in range(600):
    rows.append((random.choice([2024, 2022, 2023]), random.randint(1, 6),
                 random.randint(-5000, 90000) / 100))
with open("records.tsv", "w") as f:
    for anio, mes, importe in rows:
        f.write(f"{anio}\t{mes}\t{importe:.2f}\n")

df = pd.DataFrame(rows, columns=["ANIO", "MES", "IMPORTE"])
pivot = pd.pivot_table(df, index="ANIO", columns="MES", values="IMPORTE", aggfunc="sum",
                       margins=True, margins_name="TOTAL")
out = []
for anio in pivot.index:
    for mes in pivot.columns:
        v = pivot.loc[anio, mes]
        if pd.isna(v):
            continue
        r = "__summary_row_1" if anio == "TOTAL" else str(anio)
        c = "__summary_col_1" if mes == "TOTAL" else str(mes)
        out.append(f"{r}\t{c}\t{v:.6f}")
open("expected.tsv", "w").write("\n".join(out) + "\n")
