#!/usr/bin/env bash
# Builds the engine and the parallel-jobs test with ThreadSanitizer and runs
# the test: eight facades in eight threads, every document checked against
# the same job run alone. Any data race fails the run.
# Usage: scripts/tsan.sh [build-dir]   (default build-tsan)
# ZR_JOBS caps the parallel build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-tsan}
jobs=${ZR_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build" -DZR_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
log="$build/parallel_tests.log"
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error 2>&1 | tee "$log" || status=$?
# g++'s ThreadSanitizer cannot lay out its shadow memory when the kernel
# randomises addresses with more bits than it expects; it then stops before
# the test starts. The same run without address randomisation is the test.
if [ "$status" -ne 0 ] && grep -q "unexpected memory mapping" "$log"; then
  echo "tsan: address randomisation too strong for ThreadSanitizer; running under setarch -R"
  status=0
  setarch "$(uname -m)" -R ctest --test-dir "$build" --output-on-failure --no-tests=error 2>&1 | tee "$log" || status=$?
fi
exit "$status"
