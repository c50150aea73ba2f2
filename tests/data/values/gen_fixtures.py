#!/usr/bin/env python3
"""Regenerates the outside-oracle fixtures of tests/values (run by hand; the
tests only read the files it writes).

  cp1252.tsv         byte, UTF-8 of that byte per `iconv -f WINDOWS-1252 -t UTF-8`
                     (the 251 bytes the code page defines)
  base64.tsv         input bytes (hex), Base64 per Python's base64 module
                     (the RFC 4648 section 10 vectors first)
  number_text.tsv    shortest text of a double, decimals, trimmed and untrimmed
                     text form: Decimal(repr(x)) rounded ROUND_HALF_UP
  json_oracle.tsv    json_written.json parsed by Python's json module: one line
                     per value (path, kind, text; texts as UTF-8 hex, numbers
                     as written). json_written.json is JsonWrite(JsonSample())
                     of tests/values/Json_test.cpp, which checks it byte for
                     byte and prints the text it wrote when they differ.
"""
import base64
import json
import os
import random
import subprocess
from decimal import Decimal, ROUND_HALF_UP, getcontext

HERE = os.path.dirname(os.path.abspath(__file__))
getcontext().prec = 400


def write(name, lines):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


def cp1252():
    lines = []
    for b in range(256):
        r = subprocess.run(["iconv", "-f", "WINDOWS-1252", "-t", "UTF-8"],
                           input=bytes([b]), capture_output=True)
        if r.returncode != 0:
            continue  # one of the five bytes the code page leaves undefined
        lines.append("%02X\t%s" % (b, r.stdout.hex().upper()))
    assert len(lines) == 251, len(lines)
    write("cp1252.tsv", lines)


def b64():
    rng = random.Random(4648)
    inputs = [b"", b"f", b"fo", b"foo", b"foob", b"fooba", b"foobar"]
    inputs += [bytes(rng.randrange(256) for _ in range(n)) for n in range(1, 40)]
    inputs += [bytes(range(256))]
    write("base64.tsv", ["%s\t%s" % (i.hex().upper(), base64.b64encode(i).decode()) for i in inputs])


def number_text(x, d):
    q = Decimal(repr(x)).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
    t = format(q, "f")
    if q == 0:
        t = t.lstrip("-")
    field = 20 if (x >= 1e10 or x <= -1e9) else 10
    int_len = len(t.split(".")[0])
    untrimmed = " " * max(0, field - int_len) + t
    return t, untrimmed


def numbers():
    rng = random.Random(20260907)
    rows = [(2.5, 0), (0.125, 2), (-0.001, 2), (1.005, 2), (2.675, 2), (-2.5, 0), (0.5, 0),
            (-0.5, 0), (0.05, 1), (1.45, 1), (9.995, 2), (99.5, 0), (999999.995, 2), (0.0, 3),
            (12.0, 0), (2.5, 2), (0.1, 2), (1e15 + 0.5, 0), (123456789012.345, 2), (1e20, 0),
            (-1e20, 2), (12345678901234567890123.0, 0), (1e-7, 6), (5e-7, 6), (-4.9999e-5, 4),
            (9999999999.5, 0), (-999999999.5, 0), (1e9, 1), (-1e9, 1), (1e10, 0), (0.3, 17),
            (1.0 / 3.0, 10), (2.0 / 3.0, 5), (1234.5678, 3), (-1234.5678, 1)]
    for _ in range(300):
        d = rng.randrange(0, 7)
        kind = rng.randrange(4)
        if kind == 0:    # a decimal with a half at the rounding place
            x = (rng.randrange(-10**7, 10**7) * 10 + 5) / 10 ** (d + 1)
        elif kind == 1:  # a money-like amount
            x = rng.randrange(-10**9, 10**9) / 100
        elif kind == 2:  # any double of moderate size
            x = rng.uniform(-1e6, 1e6)
        else:            # wide exponent range
            x = rng.choice([-1, 1]) * 10 ** rng.uniform(-8, 22)
        rows.append((x, d))
    lines = []
    for x, d in rows:
        t, u = number_text(x, d)
        lines.append("%s\t%d\t%s\t%s" % (repr(x), d, t, u))
    write("number_text.tsv", lines)


def json_oracle():
    path = os.path.join(HERE, "json_written.json")
    with open(path, "rb") as f:
        raw = f.read()
    lines = []

    def walk(p, v):
        if isinstance(v, Pairs):
            lines.append("%s\tH\t%d" % (p, len(v)))
            for k, e in v:
                walk(p + "/" + k, e)
        elif isinstance(v, list):
            lines.append("%s\tA\t%d" % (p, len(v)))
            for i, e in enumerate(v):
                walk("%s[%d]" % (p, i), e)
        elif isinstance(v, Num):
            lines.append("%s\tN\t%s" % (p, v))
        elif isinstance(v, str):
            lines.append("%s\tC\t%s" % (p, v.encode("utf-8").hex().upper()))
        elif v is True or v is False:
            lines.append("%s\tL\t%s" % (p, "true" if v else "false"))
        elif v is None:
            lines.append("%s\tU\t" % p)

    class Pairs(list):
        pass

    class Num(str):
        pass

    value = json.loads(raw.decode("utf-8"), object_pairs_hook=Pairs, parse_float=Num, parse_int=Num)
    walk("", value)
    write("json_oracle.tsv", lines)


if __name__ == "__main__":
    cp1252()
    b64()
    numbers()
    json_oracle()
