#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/*_fuzz.cpp) with clang under libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their
# own, then runs each from its seed corpus (fuzz/corpus/<target>) for a fixed
# time. Any crash, leak, sanitizer report or hang fails the run; the input
# that caused it is kept under <build>/artifacts/.
# Usage: fuzz/run.sh [build-dir]; ZR_FUZZ_SECONDS (default 25) is the time per
# target, ZR_JOBS (default 2) the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-fuzz}
seconds=${ZR_FUZZ_SECONDS:-25}
jobs=${ZR_JOBS:-2}
CXX=clang++ cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/artifacts"
failed=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  # New inputs go to a scratch folder so the checked-in seeds stay as they are.
  work=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$work" "fuzz/corpus/$name" \
      >"$build/$name.log" 2>&1; then
    tail -n 60 "$build/$name.log" >&2
    failed+=("$name")
  else
    grep -E "^stat::number_of_executed_units" "$build/$name.log" || true
  fi
  rm -rf "$work"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets clean"
