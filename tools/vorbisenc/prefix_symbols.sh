#!/bin/sh
# Builds a copy of the static Vorbis encoder libraries whose global symbols
# carry the prefix "lumienc_". The plug-in decodes with the integer decoder,
# which exports the same function names (vorbis_info_init, vorbis_synthesis,
# ...) for records of a different layout; with the prefix both can live in one
# program without either binding to the other's functions.
# usage: prefix_symbols.sh OUT.a NM OBJCOPY AR LIB.a...
set -eu
out=$1; nm=$2; objcopy=$3; ar=$4; shift 4
work="$out.d"
rm -rf "$work" && mkdir -p "$work"
# nm says "no symbols" for members without any (lookup.o); only other
# messages are worth showing.
"$nm" -g --defined-only "$@" > "$work/syms" 2> "$work/nm.err" || { cat "$work/nm.err" >&2; exit 1; }
grep -v ': no symbols$' "$work/nm.err" >&2 || true
awk 'NF==3 {print $3 " lumienc_" $3}' "$work/syms" | sort -u > "$work/map"
# The libraries' memory comes from the encoder (tools/lib/vorbis_encoder.cpp),
# which can save and restore a started stream's state that way.
for f in malloc calloc realloc free; do echo "$f lumienc_$f"; done >> "$work/map"
i=0
for lib in "$@"; do
  i=$((i+1))
  "$objcopy" --redefine-syms="$work/map" "$lib" "$work/part$i.a"
done
rm -f "$out"
# Merge the renamed archives into one.
{
  echo "create $out"
  for f in "$work"/part*.a; do echo "addlib $f"; done
  echo "save"; echo "end"
} | "$ar" -M
rm -rf "$work"
