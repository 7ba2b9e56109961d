#!/usr/bin/env bash
# Sets everything up: Debian packages, the build in build/, the default voice.
# Safe to run again; it only does what is missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
JOBS=${JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMI_TESTS=OFF -DLUMI_BENCH=OFF >/dev/null
cmake --build build -j"$JOBS"
if [ -x scripts/build_voice.sh ]; then
  scripts/build_voice.sh build
fi
