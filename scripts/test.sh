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
  # The build's progress goes to a log; a failed build shows its messages.
  if ! cmake --build "$dir" -j"$JOBS" >"$dir/build.log" 2>&1; then
    grep -v -E '^\[ *[0-9]+%\] (Building|Linking|Built target|Generating)' "$dir/build.log" >&2
    return 1
  fi
  # Only the failures (with their output) and the summary, not every test.
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" 2>&1 |
    grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$|^Test project |^$')
}
run build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMI_SANITIZE=OFF -DLUMI_BENCH=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMI_SANITIZE=ON -DLUMI_BENCH=OFF
echo "all tests passed (normal and sanitizer builds)" >&2
