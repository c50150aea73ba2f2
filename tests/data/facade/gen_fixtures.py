#!/usr/bin/env python3
"""Regenerates the outside-oracle fixture of tests/facade (run by hand; the
tests only read the file it writes).

  cp1252_input.tsv   one line per sample text: its Windows-1252 bytes (hex),
                     their UTF-8 form per `iconv -f WINDOWS-1252 -t UTF-8`
                     (hex), and that UTF-8 form with the twelve accented
                     vowels of field names folded (hex).
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

SAMPLES = [
    "Descripción",
    "Número",
    "Año",
    "ÁÉÍÓÚáéíóú",
    "Pingüino PINGÜINO",
    "Cañón Ñandú",
    "Ärger Öl ßtraße",
    "Precio € 12,50",
    "“Œuvre” – señal…",
    "plain ascii",
    "Dirección",
    "Málaga",
]

FOLD = {"á": "a", "é": "e", "í": "i", "ó": "o", "ú": "u",
        "Á": "A", "É": "E", "Í": "I", "Ó": "O", "Ú": "U",
        "ü": "u", "Ü": "U"}


def main():
    lines = []
    for text in SAMPLES:
        raw = text.encode("cp1252")
        r = subprocess.run(["iconv", "-f", "WINDOWS-1252", "-t", "UTF-8"],
                           input=raw, capture_output=True, check=True)
        utf8 = r.stdout
        folded = "".join(FOLD.get(ch, ch) for ch in utf8.decode("utf-8"))
        lines.append("\t".join([raw.hex().upper(), utf8.hex().upper(),
                                folded.encode("utf-8").hex().upper()]))
    with open(os.path.join(HERE, "cp1252_input.tsv"), "w", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


if __name__ == "__main__":
    main()
