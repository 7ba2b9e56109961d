#!/usr/bin/env bash
# Voices built from the default corpus with at most N units per diphone, side
# by side: how they sound on the tuning and on the held-out sentences of
# data/sound_eval/ (reported apart; neither is in the corpus), and how much
# work speaking running text takes.
#   scripts/measure_voice_size.sh [BUILD] [N...]   (default: build 0 16 24 32; 0 = all units)
# Per voice: units and file size; per sentence set the figures of
# `lumi measure` (as scripts/measure_sound.sh prints them) and the means of
# `lumi voice quality` against espeak-ng's is+f1 rendering of the same
# reading; on bench/texts/running_text_is.txt the `lumi say --stats` split
# (CORE=N pins it, default 5) and the distinct units decoded (asked minus
# cache hits). Wall times against espeak-ng: alternate runs of each voice
# yourself (docs/voice_builder.md, "Fewer units per diphone").
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build
if [ $# -gt 0 ]; then BUILD=$1; shift; fi
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(0 16 24 32)
CORE=${CORE:-5}
LUMI="$BUILD/lumi"
CORPUS="$BUILD/voice-corpus"
WORK="$BUILD/voice-size"
QUALITY=${LUMI_VOICE_QUALITY:-0.6}
SETS=(data/sound_eval/tuning.txt data/sound_eval/heldout.txt)
[ -x "$LUMI" ] || { echo "measure_voice_size.sh: $LUMI is missing; build first" >&2; exit 1; }
[ -e "$CORPUS/.complete" ] || scripts/build_voice.sh "$BUILD" >&2
mkdir -p "$WORK"
for set in "${SETS[@]}"; do
  name=$(basename "$set" .txt)
  [ -e "$WORK/ref-$name/.complete" ] && continue
  rm -rf "$WORK/ref-$name"
  "$LUMI" voice render --text "$set" --out "$WORK/ref-$name" >/dev/null
  touch "$WORK/ref-$name/.complete"
done
for n in "${SIZES[@]}"; do
  voice="$WORK/max$n"
  echo "== at most $n units per diphone (0: all)"
  "$LUMI" voice build --quiet --corpus "$CORPUS" --out "$voice" --coding vorbis \
    --quality "$QUALITY" --max-units "$n" | grep -E '^(units|size) '
  for set in "${SETS[@]}"; do
    name=$(basename "$set" .txt)
    "$LUMI" measure --voice "$voice" "$set" | sed 1d
    i=0
    while IFS= read -r line; do
      i=$((i + 1))
      out="$WORK/out.wav"
      "$LUMI" say --voice "$voice" -q -o "$out" "$line"
      "$LUMI" voice quality "$out" "$(printf "%s/ref-%s/s%05d.wav" "$WORK" "$name" "$i")"
    done <"$set" | awk -v s="$name" '{t += $2; c += $4; j += $6; v += $8; d += $10; k++}
      END {printf "  %s, lumi voice quality: clicks %.1f a minute, f0 jumps %.2f a voiced second, distance %.3f\n",
           s, 60 * c / t, j / v, d / k}'
  done
  taskset -c "$CORE" "$LUMI" say --voice "$voice" --stats -q -o "$WORK/out.wav" \
    <bench/texts/running_text_is.txt 2>&1 | awk '
      /^audio/ {sub(/^audio [^;]*; /, ""); sub(/; real-time.*/, ""); print "  running text: " $0}
      /^unit cache/ {gsub(",", ""); printf "  distinct units decoded %d of %d asked\n", $3 - $6, $3}'
done
