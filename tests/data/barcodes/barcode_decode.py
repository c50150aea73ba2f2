#!/usr/bin/python3
"""Reads symbols back with outside decoders (Debian's /usr/bin/python3 with
python3-zxing-cpp and python3-pil; zbar-tools and dmtx-utils).

As a program it reads cases from standard input, one a line:
    kind <TAB> modules
kind "qr" or "dm" with the matrix rows joined by "/", or "linear" with the
module text of a bar code (quiet zone not included). For each case it prints
one line: the bytes each decoder read, as hexadecimal, TAB-separated, in the
order zxing-cpp, then zbarimg (qr, linear) or dmtxread (dm); "-" when a
decoder found nothing. zxing-cpp's symbology identifier comes first for
linear codes ("]C1" marks GS1-128, "]C0" plain Code 128, "]E0" EAN), then a
space, then the bytes.
"""
import os
import subprocess
import sys
import tempfile

import zxingcpp
from PIL import Image

PX = 4  # pixels per module


def render(rows, quiet, height=None):
    """A PNG-ready image of the modules: `quiet` light modules on every side
    (left and right only for a linear code, whose bars are `height` pixels)."""
    width = len(rows[0])
    if height is None:
        img = Image.new("L", ((width + 2 * quiet) * PX, (len(rows) + 2 * quiet) * PX), 255)
        for r, row in enumerate(rows):
            for c, m in enumerate(row):
                if m == "1":
                    x, y = (c + quiet) * PX, (r + quiet) * PX
                    img.paste(0, (x, y, x + PX, y + PX))
    else:
        img = Image.new("L", ((width + 2 * quiet) * PX, height + 2 * quiet * PX), 255)
        for c, m in enumerate(rows[0]):
            if m == "1":
                x = (c + quiet) * PX
                img.paste(0, (x, quiet * PX, x + PX, quiet * PX + height))
    return img


def zxing(img, linear=False):
    results = zxingcpp.read_barcodes(img)
    if not results:
        return "-"
    r = results[0]
    if linear:
        return r.symbology_identifier + " " + r.bytes.hex().upper()
    return r.bytes.hex().upper()


def tool(cmd, png):
    run = subprocess.run(cmd + [png], capture_output=True)
    return run.stdout.hex().upper() if run.returncode == 0 else "-"


def read(kind, rows, tmp):
    png = os.path.join(tmp, "symbol.png")
    if kind == "linear":
        img = render(rows, 10, height=60 * PX)
        img.save(png)
        return [zxing(img, linear=True), tool(["zbarimg", "--raw", "-q", "-Sbinary"], png)]
    img = render(rows, 4)
    img.save(png)
    if kind == "qr":
        return [zxing(img), tool(["zbarimg", "--raw", "-q", "-Sbinary"], png)]
    return [zxing(img), tool(["dmtxread"], png)]


def check_matrix(kind, rows, data):
    """Asserts that every decoder reads `data` back from the matrix."""
    with tempfile.TemporaryDirectory() as tmp:
        got = read(kind, rows, tmp)
    for g in got:
        assert g == data.hex().upper(), (kind, data, got)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for line in sys.stdin.read().splitlines():
            if not line:
                continue
            kind, modules = line.split("\t")
            print("\t".join(read(kind, modules.split("/"), tmp)), flush=True)


if __name__ == "__main__":
    main()
