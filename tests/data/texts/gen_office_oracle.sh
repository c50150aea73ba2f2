#!/usr/bin/env bash
# Regenerates office_rtf.tsv: for every case of office_cases.tsv, the RTF the
# engine writes for the HTML and what a headless office suite reads in that
# RTF (Debian package libreoffice-writer-nogui, converting RTF to HTML).
# Run it from the repository root after building the engine:
#   bash tests/data/texts/gen_office_oracle.sh [build-dir]
# Columns of office_rtf.tsv: name, html, rtf, office. "office" lists the
# non-blank text runs as the suite formats them, "text{flags}" joined by
# " | ", the flags being align=..., b, color=#rrggbb, i, s, u.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O1 -I"$root" "$here/emit_rtf.cpp" "$build/libzrengine.a" -o "$work/emit_rtf"
"$work/emit_rtf" < "$here/office_cases.tsv" > "$work/cases.tsv"
mkdir -p "$work/rtf" "$work/html"
while IFS=$'\t' read -r name html rtf; do
  printf '%s' "$rtf" > "$work/rtf/$name.rtf"
done < "$work/cases.tsv"
soffice --headless -env:UserInstallation="file://$work/profile" --convert-to html \
  --outdir "$work/html" "$work"/rtf/*.rtf > /dev/null 2>&1

/usr/bin/python3 - "$work" > "$here/office_rtf.tsv" <<'PY'
import html.parser
import sys

work = sys.argv[1]


class Runs(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack = []
        self.runs = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        flags = set()
        if tag == "p" and a.get("align"):
            flags.add("align=" + a["align"].lower())
        if tag in ("b", "strong"):
            flags.add("b")
        if tag in ("i", "em"):
            flags.add("i")
        if tag == "u":
            flags.add("u")
        if tag in ("s", "strike", "del"):
            flags.add("s")
        if tag == "font" and a.get("color"):
            flags.add("color=" + a["color"].lower())
        if tag not in ("br", "meta", "img"):
            self.stack.append((tag, flags))

    def handle_endtag(self, tag):
        for k in range(len(self.stack) - 1, -1, -1):
            if self.stack[k][0] == tag:
                del self.stack[k:]
                break

    def handle_data(self, data):
        text = " ".join(data.split())
        if not text:
            return
        flags = set().union(*(f for _, f in self.stack)) if self.stack else set()
        key = ",".join(sorted(flags))
        if self.runs and self.runs[-1][1] == key:
            self.runs[-1][0] += " " + text
        else:
            self.runs.append([text, key])


for line in open(work + "/cases.tsv", encoding="utf-8"):
    name, src, rtf = line.rstrip("\n").split("\t")
    doc = open(f"{work}/html/{name}.html", encoding="utf-8").read()
    body = doc.split("<body", 1)[1]
    p = Runs()
    p.feed("<body" + body)
    office = " | ".join(t + ("{" + k + "}" if k else "") for t, k in p.runs)
    print("\t".join([name, src, rtf, office]))
PY
echo "wrote $here/office_rtf.tsv"
