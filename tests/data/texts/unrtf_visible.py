#!/usr/bin/python3
"""Prints the visible text of an RTF file as unrtf reads it.

unrtf --html renders the document; its body loses its tags, line breaks
become blanks, entities are decoded (a UTF-16 surrogate pair that unrtf
writes as two numeric references is read as the one character it encodes)
and runs of white space become one blank. Used by the rich-text tests as an
outside reader of the RTF the engine writes.

With --text first, unrtf --text renders it instead: the text after its
header, with runs of white space as one blank. That reader writes "?" for
every Unicode escape and keeps the rest of the word, so it suits ASCII text
and RTF that other programs wrote.
"""
import html
import re
import subprocess
import sys


def join_surrogates(body):
    parts = re.split(r"(&#\d+;)", body)
    out = []
    i = 0
    while i < len(parts):
        p = parts[i]
        if p.startswith("&#") and i + 2 < len(parts) and parts[i + 1] == "" and parts[i + 2].startswith("&#"):
            hi, lo = int(p[2:-1]), int(parts[i + 2][2:-1])
            if 0xD800 <= hi <= 0xDBFF and 0xDC00 <= lo <= 0xDFFF:
                out.append(chr(0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00)))
                i += 3
                continue
        out.append(p)
        i += 1
    return "".join(out)


def visible_text(path):
    out = subprocess.run(["unrtf", "--html", path], capture_output=True, check=True).stdout
    text = out.decode("utf-8", "replace")
    body = text.split("<body>", 1)[-1].split("</body>", 1)[0]
    body = re.sub(r"<br\s*/?>", " ", body, flags=re.I)
    body = re.sub(r"<[^>]*>", "", body)

    body = html.unescape(join_surrogates(body)).replace("\xa0", " ")
    return " ".join(body.split())


def plain_text(path):
    out = subprocess.run(["unrtf", "--text", "--quiet", path], capture_output=True, check=True).stdout
    text = out.decode("utf-8", "replace")
    # --quiet still writes the title and dates, then a line of dashes.
    text = re.split(r"^-{5,}$", text, maxsplit=1, flags=re.M)[-1]
    return " ".join(text.split())


if __name__ == "__main__":
    if sys.argv[1] == "--text":
        sys.stdout.buffer.write(plain_text(sys.argv[2]).encode("utf-8"))
    else:
        sys.stdout.buffer.write(visible_text(sys.argv[1]).encode("utf-8"))
