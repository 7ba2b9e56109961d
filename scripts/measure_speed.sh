#!/usr/bin/env bash
# Measures lumi's speed and streaming against espeak-ng (-v is+f1) on running
# Icelandic text that does not repeat (bench/texts/running_text_is.txt, 213
# sentences), on one core, the two programs run alternately:
#   scripts/measure_speed.sh [BUILD]      (default: build)
# - wall time of `lumi say` / espeak-ng, medians of RUNS (default 5) runs, for
#   the default voice and every BUILD/voice-<coding> that exists (made by
#   scripts/measure_say.sh);
# - time to the first audio byte through a pipe and into a file, and of the
#   text as an SSML document on standard input through a pipe (espeak-ng -m),
#   medians; start-up with nothing to say and the first sentence's split;
# - peak memory with no text (the voice opened), on 1 kB and on 1 MB of text;
# - `lumi silk decode` as a whole process against the decoder alone
#   (BUILD/bench/silk_bench, when built) on the same stream, repeated 100
#   times, the two run alternately (at least 11 pairs, the median of their
#   ratios; the output file is removed before each run, so no run pays for
#   truncating the one before).
# TEXT_FILE=FILE measures another UTF-8 text; CORE=N picks the core (default 0);
# SILK_BENCH=PATH names the benchmark when it is not in BUILD/bench;
# BASELINE=PATH (another lumi, with its default voice beside it) is run in
# turn with the two for the first audio byte and the start-up, so a change is
# measured side by side with the build before it.
BASELINE=${BASELINE:-}
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-5}
CORE=${CORE:-0}
LUMI="$BUILD/lumi"
TEXT_FILE=${TEXT_FILE:-bench/texts/running_text_is.txt}
[ -x "$LUMI" ] || { echo "measure_speed.sh: $LUMI is missing; build first" >&2; exit 1; }
for tool in espeak-ng taskset /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "measure_speed.sh: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
done
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
PIN=(taskset -c "$CORE")

median() { python3 -c 'import statistics, sys; print("%.4f" % statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }
seconds() {  # wall seconds of "$@" (output discarded)
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  python3 -c "print($EPOCHREALTIME - $t0)"
}
peak_mb() {
  "${PIN[@]}" /usr/bin/time -v -o "$TMP/time" "$@" >/dev/null 2>&1 || true
  awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$TMP/time"
}

chars=$(python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' "$TEXT_FILE")
sentences=$(grep -c . "$TEXT_FILE")
echo "text: $TEXT_FILE, $sentences lines, $chars characters; core $CORE, medians of $RUNS alternating runs"

voices=("default:$BUILD/voice")
for dir in "$BUILD"/voice-*; do
  [ -e "$dir/vox_is_lumi" ] && voices+=("${dir##*/voice-}:$dir")
done
for entry in "${voices[@]}"; do
  name=${entry%%:*} dir=${entry#*:}
  e=() l=()
  for ((i = 0; i < RUNS; i++)); do
    e+=("$(seconds "${PIN[@]}" espeak-ng -v is+f1 -w "$TMP/e.wav" -f "$TEXT_FILE")")
    l+=("$(seconds "${PIN[@]}" "$LUMI" say --voice "$dir" -o "$TMP/l.wav" --stats -- "$(cat "$TEXT_FILE")")")
  done
  me=$(median "${e[@]}") ml=$(median "${l[@]}")
  stats=$("$LUMI" say --voice "$dir" -o "$TMP/l.wav" --stats < "$TEXT_FILE" 2>&1 | grep -E '^unit cache' || true)
  python3 -c "print('%-14s lumi %.3f s, espeak-ng %.3f s: ratio %.2f   (%s)' % ('$name', $ml, $me, $ml / $me, '$stats'))"
done

# The first audio byte: through a pipe (-o - / --stdout) and into a file.
python3 -c 'import sys, html; print("<speak>" + html.escape(open(sys.argv[1], encoding="utf-8").read()) + "</speak>")' \
  "$TEXT_FILE" > "$TMP/doc.ssml"
lumi_first_byte() {  # mode, lumi binary
  if [ "$1" = pipe ]; then
    python3 scripts/first_byte.py pipe 44 -- "${PIN[@]}" "$2" say -o - -- "$(cat "$TEXT_FILE")" | cut -d' ' -f1
  elif [ "$1" = ssml ]; then
    python3 scripts/first_byte.py pipe 44 -- sh -c "exec ${PIN[*]} $2 say --ssml -o - < $TMP/doc.ssml" | cut -d' ' -f1
  else
    python3 scripts/first_byte.py file 44 "$TMP/l.wav" -- "${PIN[@]}" "$2" say -o "$TMP/l.wav" -- "$(cat "$TEXT_FILE")" | cut -d' ' -f1
  fi
}
for mode in pipe file ssml; do
  e=() l=() b=()
  for ((i = 0; i < RUNS; i++)); do
    if [ $mode = pipe ]; then
      e+=("$(python3 scripts/first_byte.py pipe 44 -- "${PIN[@]}" espeak-ng -v is+f1 --stdout -f "$TEXT_FILE" | cut -d' ' -f1)")
    elif [ $mode = ssml ]; then
      e+=("$(python3 scripts/first_byte.py pipe 44 -- sh -c "exec ${PIN[*]} espeak-ng -v is+f1 -m --stdout < $TMP/doc.ssml" | cut -d' ' -f1)")
    else
      e+=("$(python3 scripts/first_byte.py file 44 "$TMP/e.wav" -- "${PIN[@]}" espeak-ng -v is+f1 -w "$TMP/e.wav" -f "$TEXT_FILE" | cut -d' ' -f1)")
    fi
    l+=("$(lumi_first_byte $mode "$LUMI")")
    [ -n "$BASELINE" ] && b+=("$(lumi_first_byte $mode "$BASELINE")")
  done
  me=$(median "${e[@]}") ml=$(median "${l[@]}")
  base=""
  [ -n "$BASELINE" ] && base=$(python3 -c "print('; baseline %.4f s' % $(median "${b[@]}"))")
  python3 -c "print('first audio byte, %-4s lumi %.4f s, espeak-ng %.4f s: ratio %.2f%s' % ('$mode', $ml, $me, $ml / $me, '$base'))"
done

# What comes before the first byte: start-up with the voice opened and
# nothing to say, and the first sentence's own work (--stats).
e=() l=() b=()
for ((i = 0; i < RUNS; i++)); do
  e+=("$(seconds "${PIN[@]}" espeak-ng -v is+f1 -w "$TMP/e.wav" "")")
  l+=("$(seconds "${PIN[@]}" "$LUMI" say -o "$TMP/l.wav" -- "")")
  [ -n "$BASELINE" ] && b+=("$(seconds "${PIN[@]}" "$BASELINE" say -o "$TMP/l.wav" -- "")")
done
first=$(head -1 "$TEXT_FILE" | sed 's/\([.!?]\) .*/\1/')
split=$("${PIN[@]}" "$LUMI" say -o "$TMP/l.wav" --stats -- "$first" 2>&1 | grep -o 'voice load.*unit audio [0-9.]* s' || true)
base=""
[ -n "$BASELINE" ] && base=$(python3 -c "print(', baseline %.4f s' % $(median "${b[@]}"))")
python3 -c "print('start-up with nothing to say: lumi %.4f s, espeak-ng %.4f s%s; first sentence: %s' % ($(median "${l[@]}"), $(median "${e[@]}"), '$base', '$split'))"

# Peak memory on 1 kB and 1 MB of text (the text repeated for the megabyte).
python3 - "$TEXT_FILE" "$TMP" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
kb = text.encode()[:1024].decode("utf-8", "ignore")
kb = kb[: kb.rfind(" ")]
open(sys.argv[2] + "/1k.txt", "w", encoding="utf-8").write(kb)
mb = (text * (1 + (1 << 20) // len(text.encode())))
open(sys.argv[2] + "/1m.txt", "w", encoding="utf-8").write(mb)
PY
: > "$TMP/0k.txt"
for size in 0k 1k 1m; do
  lm=$(peak_mb "$LUMI" say -o "$TMP/l.wav" < "$TMP/$size.txt")
  em=$(peak_mb espeak-ng -v is+f1 -w "$TMP/e.wav" -f "$TMP/$size.txt")
  label="$size of text"; [ $size = 0k ] && label="no text"
  echo "peak memory, $label: lumi $lm MB, espeak-ng $em MB"
done

# lumi silk decode, whole process, against the decoder alone.
SILK_BENCH=${SILK_BENCH:-$BUILD/bench/silk_bench}
if [ -x "$SILK_BENCH" ]; then
  python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d * 100)" \
    tests/data/silk/speech_swb_20ms_40k.bit "$TMP/s.bit"
  # Each pair is cheap (about 0.6 s) and a shared machine scatters: at least
  # 11 pairs, and the median of the pairs' ratios.
  pairs=$((RUNS > 11 ? RUNS : 11))
  c=() w=()
  for ((i = 0; i < pairs; i++)); do
    c+=("$("${PIN[@]}" "$SILK_BENCH" --benchmark_filter='BM_SilkDecode/24000$' \
      --benchmark_min_time=0.3 --benchmark_format=json 2>/dev/null |
      python3 -c 'import json, sys; print(100 * json.load(sys.stdin)["benchmarks"][0]["real_time"] / 1e3)')")
    rm -f "$TMP/s.pcm"
    w+=("$(seconds "${PIN[@]}" "$LUMI" silk decode --rate 24000 "$TMP/s.bit" "$TMP/s.pcm")")
  done
  python3 - "${c[*]}" "${w[*]}" <<'PY'
import statistics, sys
c = [float(x) for x in sys.argv[1].split()]
w = [float(x) for x in sys.argv[2].split()]
print("silk decode, 100 x speech_swb_20ms_40k at 24 kHz: whole process %.4f s, decoder alone "
      "%.4f s: ratio %.2f (median of %d alternating pairs)"
      % (statistics.median(w), statistics.median(c),
         statistics.median(b / a for a, b in zip(c, w)), len(c)))
PY
fi
