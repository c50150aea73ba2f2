#!/usr/bin/env bash
# Regenerates office_written.rtf: the RTF a headless office suite (Debian
# package libreoffice-writer-nogui) writes for office_written.html, a
# paragraph with an emoji and one in a font the suite lists with an
# alternative ({\*\falt ...}) in its font table. The suite writes the emoji's
# surrogate halves with a \uc change between them. Run from anywhere:
#   bash tests/data/texts/gen_office_written.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
soffice --headless -env:UserInstallation="file://$work/profile" --convert-to rtf:"Rich Text Format" \
  --outdir "$work" "$here/office_written.html" > /dev/null 2>&1
cp "$work/office_written.rtf" "$here/office_written.rtf"
