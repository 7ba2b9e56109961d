#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Warnings are errors.
# JOBS sets the build and test parallelism (default: the number of CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
JOBS=${JOBS:-$(nproc)}
run() {
  local dir=$1; shift
  echo "== $dir" >&2
  cmake -S . -B "$dir" -DLUMI_WERROR=ON -DLUMI_TESTS=ON -DLUMI_FUZZ=OFF "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
  (cd "$dir" && ctest --output-on-failure -j"$JOBS")
}
run build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMI_SANITIZE=OFF -DLUMI_BENCH=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMI_SANITIZE=ON -DLUMI_BENCH=OFF
echo "all tests passed (normal and sanitizer builds)" >&2
