#!/usr/bin/env bash
# Measures `lumi voice align` against espeak-ng's own phone times.
#
#   scripts/measure_align.sh [SET] [BUILD]   # SET: eval (default) or dev; BUILD=build
#
# The sentences of data/align_eval/SET.txt are rendered by `lumi voice
# render` in six conditions: espeak-ng voices other than the default
# corpus's (is+f1), male and female, 130 to 210 words per minute, clean, with
# white noise at 30 dB SNR, and with reverberation. Each condition is one
# corpus (one "speaker"), aligned from its audio and texts alone with the
# default corpus as bootstrap, and compared with the rendered labels. The
# dev set is for tuning; the eval set is only measured.
set -euo pipefail
SET=${1:-eval}
BUILD=${2:-build}
cd "$(dirname "$0")/.."
LUMI="$BUILD/lumi"
WORK="$BUILD/align-measure/$SET"
rm -rf "$WORK"
mkdir -p "$WORK"
#         name      voice  wpm  snr reverb
CONDITIONS="m1-130    is+m1  130  0   0
f2-170    is+f2  170  0   0
m3-210    is+m3  210  30  0
f4-150    is+f4  150  30  0
m7-190    is+m7  190  0   0.4
f5-200    is+f5  200  30  0.3"
: >"$WORK/errors.txt"
total_audio=0
total_time=0
while read -r name voice wpm snr reverb; do
  truth="$WORK/$name/truth"
  corpus="$WORK/$name/corpus"
  "$LUMI" voice render --text "data/align_eval/$SET.txt" --out "$truth" \
    --espeak-voice "$voice" --espeak-rate "$wpm" --snr "$snr" --reverb "$reverb" >/dev/null
  mkdir -p "$corpus"
  cp "$truth"/*.wav "$truth"/*.txt "$corpus"/
  echo "== $name ($voice, $wpm wpm, snr $snr dB, reverb $reverb s)"
  set +e
  "$LUMI" voice align --quiet --corpus "$corpus" --truth "$truth" \
    --errors "$WORK/$name/errors.txt" | tee "$WORK/$name/report.txt"
  set -e
  sed "s/^/$name:/" "$WORK/$name/errors.txt" >>"$WORK/errors.txt"
done <<<"$CONDITIONS"
echo "== all conditions"
grep -h '^time' "$WORK"/*/report.txt | awk '{t += $2} END {printf "align time   %.1f s in all\n", t}'
grep -h '^audio' "$WORK"/*/report.txt | awk '{a += $2} END {printf "audio        %.1f s in all\n", a}'
summary() {
  sort -g | awk -v what="$1" '{e[NR] = $1; if ($1 <= 20) w++; if ($1 <= 10) t++}
    END {if (NR) printf "%-12s %d boundaries: median %.1f ms, %.1f%% within 20 ms, %.1f%% within 10 ms\n",
         what, NR, e[int(NR / 2) + 1], 100 * w / NR, 100 * t / NR}'
}
awk '{print $4}' "$WORK/errors.txt" | summary "boundaries"
awk '$5 == 0 {print $4}' "$WORK/errors.txt" | summary "not at stops"
