#!/usr/bin/env bash
# A voice built from `lumi voice align`'s labels against one built from the
# exact labels of the same recordings (the default corpus), side by side.
#
#   scripts/measure_voice_labels.sh [BUILD]     # default BUILD=build
#
# The default corpus is aligned from its audio and texts alone with a flat
# start (its exact labels must not teach the aligner), both voices are built
# in the same coding, and both speak the first 12 sentences of
# data/align_eval/eval.txt. Each output is measured by `lumi voice quality`
# against espeak-ng's is+f1 (the corpus's voice) rendering of the same
# reading: clicks per minute, f0 jumps per voiced second, and the mean
# cepstral distance after time warping.
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/.."
LUMI="$BUILD/lumi"
CORPUS="$BUILD/voice-corpus"
WORK="$BUILD/voice-labels-measure"
rm -rf "$WORK"
mkdir -p "$WORK/aligned" "$WORK/out"
cp "$CORPUS"/*.wav "$CORPUS"/*.txt "$WORK/aligned/"
"$LUMI" voice align --quiet --flat-start --corpus "$WORK/aligned" --truth "$CORPUS" || true
"$LUMI" voice build --quiet --corpus "$CORPUS" --out "$WORK/exact" >/dev/null
"$LUMI" voice build --quiet --corpus "$WORK/aligned" --out "$WORK/align" >/dev/null
head -12 data/align_eval/eval.txt >"$WORK/sentences.txt"
"$LUMI" voice render --text "$WORK/sentences.txt" --out "$WORK/ref" --espeak-voice is+f1 >/dev/null
for voice in exact align; do
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    ref=$(printf "%s/ref/s%05d.wav" "$WORK" "$n")
    "$LUMI" say --voice "$WORK/$voice" -o "$WORK/out/$voice-$n.wav" "$line" 2>/dev/null
    "$LUMI" voice quality "$WORK/out/$voice-$n.wav" "$ref"
  done <"$WORK/sentences.txt" | awk -v v="$voice" '{s += $2; c += $4; j += $6; vs += $8; d += $10; n++}
    END {printf "%-6s %d sentences, %.1f s: clicks %.1f a minute, f0 jumps %.2f a voiced second, distance %.3f\n",
         v, n, s, 60 * c / s, j / vs, d / n}'
done
