#!/usr/bin/python3
"""Regenerates the outside-oracle fixtures of tests/barcodes (run by hand with
Debian's /usr/bin/python3; the tests only read the files it writes).

  qr_matrices.tsv   name, input bytes (hex), version, mask, matrix rows joined
                    by "/": the symbol python3-qrcode builds at the smallest
                    version for byte mode and level L, with the mask forced to
                    each of the eight in turn and the one of lowest
                    qrcode.util.lost_point kept (the lower number on a tie).
  dm_matrices.tsv   name, input bytes (hex), size, data codewords as listed by
                    `dmtxwrite -c`, matrix rows joined by "/": the symbol
                    `dmtxwrite -e a` (ASCII encodation) draws at the smallest
                    square size, its PNG read back into modules.

Every symbol is rendered with a quiet zone and decoded before it is written:
QR Code by python3-zxing-cpp and `zbarimg --raw -Sbinary` (zbar-tools), Data
Matrix by python3-zxing-cpp and `dmtxread` (dmtx-utils); each must give back
the input bytes. Packages: python3-qrcode python3-zxing-cpp python3-pil
zbar-tools dmtx-utils.
"""
import os
import random
import subprocess
import tempfile

import qrcode
import qrcode.util
import zxingcpp
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys_path = os.path.join(HERE, "barcode_decode.py")
import importlib.util
spec = importlib.util.spec_from_file_location("barcode_decode", sys_path)
decode = importlib.util.module_from_spec(spec)
spec.loader.exec_module(decode)


def write(name, lines):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


# ---------------------------------------------------------------- QR Code

def qr_for_mask(data, mask):
    qr = qrcode.QRCode(error_correction=qrcode.constants.ERROR_CORRECT_L,
                       mask_pattern=mask, border=0)
    qr.add_data(qrcode.util.QRData(data, mode=qrcode.util.MODE_8BIT_BYTE))
    qr.make(fit=True)
    return qr.version, [[bool(m) for m in row] for row in qr.modules]


def qr_symbol(data):
    best = None
    for mask in range(8):
        version, modules = qr_for_mask(data, mask)
        score = qrcode.util.lost_point(modules)
        if best is None or score < best[0]:
            best = (score, version, mask, modules)
    return best[1:]


def qr_inputs():
    rng = random.Random(18004)
    text = lambda n: bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 abcdefxyz-./") for _ in range(n))
    binary = lambda n: bytes(rng.randrange(256) for _ in range(n))
    cases = [
        ("empty", b""),
        ("one byte", b"A"),
        ("17 bytes", text(17)),
        ("18 bytes", text(18)),
        ("32 bytes", text(32)),
        ("53 bytes", text(53)),
        ("78 bytes", text(78)),
        ("106 bytes", text(106)),
        ("134 bytes", text(134)),
        ("154 bytes", text(154)),
        ("192 bytes", text(192)),
        ("230 bytes", text(230)),
        ("231 bytes", text(231)),
        ("271 bytes", text(271)),
        ("binary 60", binary(60)),
        ("binary 250", binary(250)),
        ("utf-8 accents", "Añoranza: él comió ñandú €".encode("utf-8")),
        ("utf-8 100 two-byte", ("é" * 100).encode("utf-8")),
        ("url", b"https://example.org/report?id=12345&page=7"),
    ]
    return cases


def gen_qr():
    lines = []
    for name, data in qr_inputs():
        version, mask, modules = qr_symbol(data)
        rows = ["".join("1" if m else "0" for m in row) for row in modules]
        decode.check_matrix("qr", rows, data)
        lines.append("\t".join([name, data.hex().upper(), str(version), str(mask), "/".join(rows)]))
    write("qr_matrices.tsv", lines)


# ---------------------------------------------------------------- Data Matrix

MODULE_PX = 5
MARGIN_PX = 10


def dmtxwrite(data, tmp):
    png = os.path.join(tmp, "dm.png")
    listing = subprocess.run(["dmtxwrite", "-e", "a", "-s", "s", "-c"],
                             input=data, capture_output=True, check=True).stdout.decode()
    subprocess.run(["dmtxwrite", "-e", "a", "-s", "s", "-d", str(MODULE_PX), "-m", str(MARGIN_PX),
                    "-o", png], input=data, check=True)
    data_cw = [line[2:] for line in listing.split() if line.startswith("d:")]
    img = Image.open(png).convert("L")
    size = (img.size[0] - 2 * MARGIN_PX) // MODULE_PX
    rows = []
    for r in range(size):
        y = MARGIN_PX + r * MODULE_PX + MODULE_PX // 2
        rows.append("".join(
            "1" if img.getpixel((MARGIN_PX + c * MODULE_PX + MODULE_PX // 2, y)) < 128 else "0"
            for c in range(size)))
    return rows, [str(int(c)) for c in data_cw]


def dm_inputs():
    rng = random.Random(16022)
    letters = lambda n: bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij-./ ") for _ in range(n))
    digits = lambda n: bytes(rng.choice(b"0123456789") for _ in range(n))
    cases = [
        ("A", b"A"),
        ("123456", b"123456"),
        ("1234567", b"1234567"),
        ("e acute", "é".encode("utf-8")),
        ("288 digits", digits(288)),
        ("mixed", b"Lote 2024-07: 15 uds. x 3,50 EUR"),
        ("binary", bytes(rng.randrange(256) for _ in range(40))),
    ]
    # (dmtxwrite refuses the empty text; the tests decode that symbol live.)
    # One text that fills each size exactly (every corner case of placement).
    for cap in (3, 5, 8, 12, 18, 22, 30, 36, 44, 62, 86, 114, 144):
        cases.append(("%d codewords" % cap, letters(cap)))
    return cases


def gen_dm():
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in dm_inputs():
            rows, cw = dmtxwrite(data, tmp)
            decode.check_matrix("dm", rows, data)
            lines.append("\t".join([name, data.hex().upper(), str(len(rows)), " ".join(cw), "/".join(rows)]))
    write("dm_matrices.tsv", lines)


if __name__ == "__main__":
    gen_qr()
    gen_dm()
