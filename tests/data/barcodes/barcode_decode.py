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

PX = 4  # pixels per module of a matrix symbol
LINEAR_PX = 2  # pixels per module of a bar code, whose bars are 40 pixels high


def render(rows, quiet, height=None, px=PX):
    """A PNG-ready image of the modules: `quiet` light modules on every side
    (left and right only for a linear code, whose bars are `height` pixels)."""
    width = len(rows[0])
    if height is None:
        img = Image.new("L", ((width + 2 * quiet) * px, (len(rows) + 2 * quiet) * px), 255)
        for r, row in enumerate(rows):
            for c, m in enumerate(row):
                if m == "1":
                    x, y = (c + quiet) * px, (r + quiet) * px
                    img.paste(0, (x, y, x + px, y + px))
    else:
        img = Image.new("L", ((width + 2 * quiet) * px, height + 2 * quiet * px), 255)
        for c, m in enumerate(rows[0]):
            if m == "1":
                x = (c + quiet) * px
                img.paste(0, (x, quiet * px, x + px, quiet * px + height))
    return img


def zxing(img, linear=False):
    results = zxingcpp.read_barcodes(img)
    if not results:
        return "-"
    r = results[0]
    if linear:
        return r.symbology_identifier + " " + r.bytes.hex().upper()
    return r.bytes.hex().upper()


def tool_cmd(kind):
    if kind == "dm":
        return ["dmtxread"]
    return ["zbarimg", "--raw", "-q", "-Sbinary"]


def read_all(cases, tmp):
    """The reads of every (kind, rows) case: the outside programs run side by
    side, one process per image, while zxing-cpp reads in this process."""
    runs, reads = [], []
    for i, (kind, rows) in enumerate(cases):
        png = os.path.join(tmp, "symbol%d.png" % i)
        img = render(rows, 10, height=40, px=LINEAR_PX) if kind == "linear" else render(rows, 4)
        img.save(png)
        runs.append(subprocess.Popen(tool_cmd(kind) + [png], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL))
        reads.append([zxing(img, linear=kind == "linear")])
    for run, read in zip(runs, reads):
        out = run.communicate()[0]
        read.append(out.hex().upper() if run.returncode == 0 else "-")
    return reads


def check_matrix(kind, rows, data):
    """Asserts that every decoder reads `data` back from the matrix."""
    with tempfile.TemporaryDirectory() as tmp:
        got = read_all([(kind, rows)], tmp)[0]
    for g in got:
        assert g == data.hex().upper(), (kind, data, got)


def main():
    cases = []
    for line in sys.stdin.read().splitlines():
        if line:
            kind, modules = line.split("\t")
            cases.append((kind, modules.split("/")))
    with tempfile.TemporaryDirectory() as tmp:
        for read in read_all(cases, tmp):
            print("\t".join(read))


if __name__ == "__main__":
    main()
