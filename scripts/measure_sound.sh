#!/usr/bin/env bash
# Measures how lumi say joins units and follows the predicted prosody, on the
# tuning and the held-out sentences of data/sound_eval/ (neither is in the
# corpus), against espeak-ng rendering the same phones:
#   scripts/measure_sound.sh [BUILD] [-- LUMI-MEASURE-OPTIONS]   (default: build)
# e.g. scripts/measure_sound.sh build -- --plain-joins   (the plain joins)
# VOICE=DIR measures another voice directory (default BUILD/voice).
# Per sentence file it prints joins per second and the share of joins between
# units consecutive in the recordings, clicks at joins (and, for reference,
# the same detector at the middle of every phone inside the recordings),
# hard splices, voiced joins with an f0 jump above 2 semitones, the median
# |speech duration / predicted - 1|, the mel-cepstral distance to espeak-ng
# and the statements without a final fall. docs/host.md ("Measuring joins
# and prosody") says how each is computed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then BUILD=$1; shift; fi
[ "${1:-}" = "--" ] && shift
LUMI="$BUILD/lumi"
VOICE=${VOICE:-$BUILD/voice}
[ -x "$LUMI" ] || { echo "measure_sound.sh: $LUMI is missing; build first" >&2; exit 1; }
"$LUMI" measure --voice "$VOICE" "$@" data/sound_eval/tuning.txt data/sound_eval/heldout.txt
