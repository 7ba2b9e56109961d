#!/usr/bin/env bash
# Sets everything up: Debian packages, the build in build/, the default voice.
# Safe to run again; it only does what is missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
JOBS=${JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMI_TESTS=OFF -DLUMI_BENCH=OFF >/dev/null
# The build's progress goes to build/build.log; a failed build shows its messages.
echo "building into build/ (log: build/build.log)" >&2
if ! cmake --build build -j"$JOBS" >build/build.log 2>&1; then
  grep -v -E '^\[ *[0-9]+%\] (Building|Linking|Built target|Generating)' build/build.log >&2
  exit 1
fi
if [ -x scripts/build_voice.sh ]; then
  scripts/build_voice.sh build
fi
