#!/usr/bin/env bash
# Measures `lumi say` on one core against espeak-ng on the same text, for each
# coding of the default voice (raw, vorbis, masked-vorbis, silk, built from the
# default corpus into BUILD/voice-<coding>), and checks that the spoken length
# follows the predicted durations.
#   scripts/measure_say.sh [BUILD]      (default: build)
# REPEAT=N times each run, the fastest counts (default 5); TEXT_FILE=FILE
# speaks that UTF-8 text instead of the built-in paragraph.
# Prints, per coding: real-time factors (seconds of audio per second of work)
# of lumi's own work and of the whole process, espeak-ng's whole process, the
# split into text analysis, search and unit audio, peak memory, joins, mean
# join cost and the joins between units consecutive in the recordings.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
REPEAT=${REPEAT:-5}
LUMI="$BUILD/lumi"
CORPUS="$BUILD/voice-corpus"
CORE=${CORE:-0}
[ -x "$LUMI" ] || { echo "measure_say.sh: $LUMI is missing; build first" >&2; exit 1; }
for tool in espeak-ng taskset /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "measure_say.sh: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
done

TEXT="Á laugardaginn var bjart veður í Reykjavík og um 2.500 manns komu saman \
á Austurvelli klukkan 14:30. Hitinn fór upp í 15 gráður en vindurinn var \
hægur, 3 metrar á sekúndu. Börnin léku sér á grasinu meðan foreldrarnir \
drukku kaffi og ræddu um fréttir vikunnar. Veðurstofan spáir svipuðu veðri \
næstu 4 daga, en á fimmtudaginn má búast við rigningu. Árið 2023 mældist \
meðalhitinn 5,8 gráður, sem er hálfri gráðu meira en árið áður. Strætó \
númer 12 fer frá Hlemmi á 20 mínútna fresti til klukkan 23:00."
[ -n "${TEXT_FILE:-}" ] && TEXT=$(cat "$TEXT_FILE")
DONE_TEXT="Góðan daginn. Klukkan er 14:05 og hitinn er 3 gráður."

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# The corpus of the default voice, then a voice per coding.
if [ ! -e "$CORPUS/.complete" ]; then
  scripts/build_voice.sh "$BUILD" >&2
fi
# Each is built as the default voice is (scripts/build_voice.sh): as many units
# a diphone (LUMI_VOICE_MAX_UNITS; 0: all) and, coded with Vorbis, the same
# quality (LUMI_VOICE_QUALITY).
MAX_UNITS=${LUMI_VOICE_MAX_UNITS:-20}
QUALITY=${LUMI_VOICE_QUALITY:-0.6}
STAMP=".max$MAX_UNITS-q$QUALITY"
for coding in raw vorbis masked-vorbis silk; do
  dir="$BUILD/voice-$coding"
  db="$dir/vox_is_lumi/1340036401/vox_is_lumi22v"
  if [ ! -e "$db" ] || [ "$LUMI" -nt "$db" ] || [ "$CORPUS/.complete" -nt "$db" ] ||
     [ ! -e "$dir/$STAMP" ]; then
    rm -f "$dir"/.max*
    "$LUMI" voice build --corpus "$CORPUS" --out "$dir" --coding "$coding" --quiet \
      --max-units "$MAX_UNITS" --quality "$QUALITY" >/dev/null
    touch "$dir/$STAMP"
  fi
done

wav_seconds() {
  python3 -c 'import sys, wave
w = wave.open(sys.argv[1]); print("%.4f" % (w.getnframes() / w.getframerate()))' "$1"
}

# Runs "$@" on one core REPEAT times; prints the fastest wall-clock seconds.
# The fastest run's standard error is left in $TMP/err.
fastest() {
  local best="" t0 t1 s
  for ((i = 0; i < REPEAT; i++)); do
    t0=$EPOCHREALTIME
    taskset -c "$CORE" "$@" 2>"$TMP/run_err" >/dev/null
    t1=$EPOCHREALTIME
    s=$(python3 -c "print(${t1} - ${t0})")
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $s < $best else 1)"; then
      best=$s
      mv "$TMP/run_err" "$TMP/err"
    fi
  done
  echo "$best"
}

# Peak resident memory of one run of "$@", in MB.
peak_mb() {
  taskset -c "$CORE" /usr/bin/time -v -o "$TMP/time" "$@" >/dev/null 2>&1
  awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$TMP/time"
}

echo "text: ${#TEXT} characters; $REPEAT runs each on core $CORE, the fastest counts"
espeak_wall=$(fastest espeak-ng -v is+f1 -w "$TMP/espeak.wav" "$TEXT")
espeak_audio=$(wav_seconds "$TMP/espeak.wav")
espeak_mem=$(peak_mb espeak-ng -v is+f1 -w "$TMP/espeak.wav" "$TEXT")
python3 -c "print('espeak-ng          audio %.2f s, whole process %.4f s, real-time factor %.0f, peak memory %s MB'
      % ($espeak_audio, $espeak_wall, $espeak_audio / $espeak_wall, '$espeak_mem'))"

for coding in raw vorbis masked-vorbis silk; do
  voice="$BUILD/voice-$coding"
  wall=$(fastest "$LUMI" say --voice "$voice" --stats -o "$TMP/lumi.wav" "$TEXT")
  mem=$(peak_mb "$LUMI" say --voice "$voice" -o "$TMP/lumi.wav" "$TEXT")
  audio=$(wav_seconds "$TMP/lumi.wav")
  python3 - "$coding" "$audio" "$wall" "$mem" "$TMP/err" <<'EOF'
import re, sys
coding, audio, wall, mem, err = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
text = open(err, encoding="utf-8", errors="replace").read()
m = re.search(r"text analysis and graph ([\d.]+) s, search ([\d.]+) s, unit audio ([\d.]+) s", text)
j = re.search(r"joins (\d+) \(consecutive in the recordings (\d+)\), mean join cost ([\d.]+)", text)
if not m or not j:
    sys.exit("measure_say.sh: no figures from lumi say --stats:\n" + text)
analysis, search, unit = map(float, m.groups())
work = analysis + search + unit
joins, consecutive, mean = int(j.group(1)), int(j.group(2)), float(j.group(3))
print("lumi %-13s audio %.2f s, whole process %.4f s, real-time factor %.0f, peak memory %s MB"
      % (coding, audio, wall, audio / wall, mem))
print("     %-13s work %.4f s, real-time factor %.0f: text analysis and graph %.4f s (%.0f%%), "
      "search %.4f s (%.0f%%), unit audio %.4f s (%.0f%%)"
      % ("", work, audio / work, analysis, 100 * analysis / work, search, 100 * search / work,
         unit, 100 * unit / work))
print("     %-13s joins %d, consecutive in the recordings %d (%.0f%%), mean join cost %.1f"
      % ("", joins, consecutive, 100 * consecutive / max(joins, 1), mean))
missing = re.search(r"warning: (\d+) diphones have no units", text)
if missing:
    print("     %-13s %s diphones without units, filled with silence" % ("", missing.group(1)))
EOF
done

# The spoken length follows the predicted durations: within 15% of the last
# segment end of the utterance.
"$LUMI" say -o "$TMP/done.wav" "$DONE_TEXT" 2>/dev/null
spoken=$(wav_seconds "$TMP/done.wav")
predicted=$("$LUMI" utt --indent -1 "$DONE_TEXT" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["segments"][-1]["end"])')
python3 -c "
d = $spoken / $predicted - 1
print('default voice: \"$DONE_TEXT\" spoken %.3f s, predicted %.3f s (%+.1f%%): %s'
      % ($spoken, $predicted, 100 * d, 'within 15%' if abs(d) <= 0.15 else 'NOT within 15%'))"
