#!/usr/bin/env bash
# Installs what is missing, builds the acceptance program (its target and the
# engine library it links, nothing else) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${ZR_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target test_export_csv
exec build/test_export_csv
