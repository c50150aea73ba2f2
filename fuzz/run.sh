#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/*_fuzz.cpp), libFuzzer programs under
# AddressSanitizer and UndefinedBehaviorSanitizer, each from its seed corpus
# (fuzz/corpus/<target>) for a fixed time. They live in the sanitizer build of
# the top project (clang, -DZR_FUZZ=ON), which also builds the unit tests;
# the script configures the build folder so and builds what is missing, so it
# runs on its own or after CI's build of the same folder. Any crash, leak,
# sanitizer report or hang fails the run; the input that caused it is kept
# under <build>/artifacts/.
# Usage: fuzz/run.sh [build-dir]; ZR_FUZZ_SECONDS (default 25) is the time per
# target, ZR_JOBS (default 2) the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-fuzz}
seconds=${ZR_FUZZ_SECONDS:-25}
jobs=${ZR_JOBS:-2}
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/artifacts"
failed=()
for name in "${targets[@]}"; do
  # New inputs go to a scratch folder so the checked-in seeds stay as they are.
  work=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=4096 \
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
