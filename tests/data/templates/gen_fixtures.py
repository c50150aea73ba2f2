#!/usr/bin/env python3
"""Regenerates saved_oracle.tsv (run by hand; the tests only read it).

  saved_*.json       templates written by TDocument::Save (the test
                     SavedTemplatesMatchTheirFixturesAndTheOutsideReader in
                     tests/templates/TDocument_test.cpp checks them byte for
                     byte and prints the text it wrote when they differ)
  saved_oracle.tsv   each of them parsed by Python's json module: one line per
                     value (file, path, kind, text; texts as UTF-8 hex,
                     numbers as written, keys in the order of the file)
"""
import glob
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Pairs(list):
    pass


class Num(str):
    pass


def walk(lines, name, p, v):
    if isinstance(v, Pairs):
        lines.append("%s\t%s\tH\t%d" % (name, p, len(v)))
        for k, e in v:
            walk(lines, name, p + "/" + k, e)
    elif isinstance(v, list):
        lines.append("%s\t%s\tA\t%d" % (name, p, len(v)))
        for i, e in enumerate(v):
            walk(lines, name, "%s[%d]" % (p, i), e)
    elif isinstance(v, Num):
        lines.append("%s\t%s\tN\t%s" % (name, p, v))
    elif isinstance(v, str):
        lines.append("%s\t%s\tC\t%s" % (name, p, v.encode("utf-8").hex().upper()))
    elif v is True or v is False:
        lines.append("%s\t%s\tL\t%s" % (name, p, "true" if v else "false"))
    elif v is None:
        lines.append("%s\t%s\tU\t" % (name, p))


def main():
    lines = []
    for path in sorted(glob.glob(os.path.join(HERE, "saved_*.json"))):
        with open(path, "rb") as f:
            raw = f.read()
        value = json.loads(raw.decode("utf-8"), object_pairs_hook=Pairs, parse_float=Num, parse_int=Num)
        walk(lines, os.path.basename(path), "", value)
    with open(os.path.join(HERE, "saved_oracle.tsv"), "w", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


if __name__ == "__main__":
    main()
