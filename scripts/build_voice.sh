#!/usr/bin/env bash
# Builds the default voice: renders the corpus with espeak-ng into
# BUILD/voice-corpus/ and builds the database into BUILD/voice/ (the voice
# directory that lumi uses by default). Skips each step whose output is newer
# than the lumi tool and the data it is made from.
#   scripts/build_voice.sh [BUILD]     (default: build)
# LUMI_VOICE_CODING chooses the unit coding: raw, vorbis (default), masked-vorbis;
# LUMI_VOICE_QUALITY the Vorbis quality (default 0.6: docs/voice_builder.md
# has the measurements it was chosen from); LUMI_VOICE_MAX_UNITS the most
# units kept per diphone (default 20, chosen the same way; 0 keeps all of
# them, the full database), passed to `lumi voice build --max-units`.
# The corpus is the carrier words and sentences of running text
# (data/duration_corpus/sentences.txt), never those of data/sound_eval/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CODING=${LUMI_VOICE_CODING:-vorbis}
QUALITY=${LUMI_VOICE_QUALITY:-0.6}
RUNNING=data/duration_corpus/sentences.txt
HELD_OUT=(data/sound_eval/tuning.txt data/sound_eval/heldout.txt)
LUMI="$BUILD/lumi"
CORPUS="$BUILD/voice-corpus"
VOICE="$BUILD/voice"
DB="$VOICE/vox_is_lumi/1340036401/vox_is_lumi22v"
DICT=data/iceprondict/dictionaries/ice_pron_dict_standard_clear.csv
[ -x "$LUMI" ] || { echo "build_voice.sh: $LUMI is missing; build first" >&2; exit 1; }

# True when $1 exists and is newer than every other argument.
newer_than_all() {
  local out=$1
  shift
  [ -e "$out" ] || return 1
  for f in "$@"; do
    [ "$out" -nt "$f" ] || return 1
  done
}

STAMP="$CORPUS/.complete"
if newer_than_all "$STAMP" "$LUMI" "$DICT" data/iceprondict/to_phones.tsv \
    data/espeak/phones_to_espeak.tsv "$RUNNING" "${HELD_OUT[@]}"; then
  echo "voice corpus: up to date ($CORPUS)" >&2
else
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS"
  "$LUMI" voice corpus --out "$CORPUS" --dictionary "$DICT" --mapping data/iceprondict/to_phones.tsv \
    --short-of "$CORPUS/short_of.txt" --running-text "$RUNNING" \
    --held-out "${HELD_OUT[0]}" --held-out "${HELD_OUT[1]}" \
    > "$CORPUS/summary.txt"
  cat "$CORPUS/summary.txt"
  touch "$STAMP"
fi

MAX_UNITS=${LUMI_VOICE_MAX_UNITS:-20}
case "$MAX_UNITS" in
  ''|*[!0-9]*) echo "LUMI_VOICE_MAX_UNITS must be a whole number, not '$MAX_UNITS'" >&2; exit 2 ;;
esac
CODING_STAMP="$VOICE/.coding-$CODING-$QUALITY-max$MAX_UNITS"
if newer_than_all "$DB" "$LUMI" "$STAMP" && [ -e "$CODING_STAMP" ]; then
  echo "voice: up to date ($DB)" >&2
else
  rm -f "$VOICE"/.coding-*
  "$LUMI" voice build --corpus "$CORPUS" --out "$VOICE" --coding "$CODING" --quality "$QUALITY" \
    --max-units "$MAX_UNITS"
  touch "$CODING_STAMP"
fi
