#!/usr/bin/python3
"""Makes the small image fixtures and the expectations the resolver tests check.

Run once with Debian's /usr/bin/python3 (python3-pil), `file` and `base64`:
  /usr/bin/python3 gen_images.py
Writes tiny.png, tiny.jpg, tiny.gif, tiny.webp and expected.tsv: per file, the
MIME type `file --mime-type` reports and the base64 payload whose decoding by
`base64 -d` gives back the file's bytes.
"""
import base64
import subprocess
from PIL import Image

img = Image.new("RGB", (2, 2), (200, 30, 30))
for name, fmt in (("tiny.png", "PNG"), ("tiny.jpg", "JPEG"), ("tiny.gif", "GIF"), ("tiny.webp", "WEBP")):
    img.save(name, fmt)

rows = []
for name in ("tiny.png", "tiny.jpg", "tiny.gif", "tiny.webp"):
    mime = subprocess.run(["file", "-b", "--mime-type", name], capture_output=True, text=True,
                          check=True).stdout.strip()
    payload = base64.b64encode(open(name, "rb").read()).decode()
    decoded = subprocess.run(["base64", "-d"], input=payload.encode(), capture_output=True,
                             check=True).stdout
    assert decoded == open(name, "rb").read()
    rows.append(f"{name}\t{mime}\t{payload}")
open("expected.tsv", "w").write("\n".join(rows) + "\n")
