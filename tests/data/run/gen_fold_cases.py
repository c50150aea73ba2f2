#!/usr/bin/python3
"""Writes fold_cases.json: ASCII paragraphs and how GNU `fold -s -w N` breaks
them. The pagination engine's greedy wrapping must give the same lines.

Run from this folder: /usr/bin/python3 gen_fold_cases.py
"""
import json
import random
import subprocess

rng = random.Random(20261214)
WORDS = ["a", "de", "la", "informe", "total", "importe", "cliente", "factura",
         "x", "pagina", "supercalifragilistico", "linea", "con", "y"]


def paragraph():
    parts = []
    for _ in range(rng.randint(1, 40)):
        word = rng.choice(WORDS)
        if rng.random() < 0.05:
            word = word * rng.randint(3, 6)  # longer than a line
        parts.append(word)
        parts.append(" " * rng.choice([1, 1, 1, 1, 2, 3]))
    text = "".join(parts)
    return text if rng.random() < 0.5 else text.rstrip(" ")


cases = []
for width in (2, 7, 10, 16, 25, 40):
    for _ in range(10):
        text = paragraph()
        out = subprocess.run(["fold", "-s", "-w", str(width)], input=text.encode("ascii"),
                             capture_output=True, check=True).stdout.decode("ascii")
        lines = out.split("\n")
        cases.append({"ancho": width, "parrafo": text, "lineas": lines})

with open("fold_cases.json", "w", encoding="ascii") as f:
    json.dump(cases, f, indent=1)
    f.write("\n")
