#!/usr/bin/env bash
# Compares two 8-bit YUV images sample by sample: they must have the same
# size (the expected one, when given) and differ by at most one code value
# anywhere. Prints how many samples differ and by how much at most.
# Usage: compare-yuv.sh <reference> <image> [<expected bytes>]
set -euo pipefail
reference="$1"; image="$2"; expected="${3:-}"

size() { wc -c < "$1" | tr -d ' '; }
if [ "$(size "$reference")" != "$(size "$image")" ]; then
  echo "compare-yuv: $image has $(size "$image") bytes, $reference $(size "$reference")"
  exit 1
fi
if [ -n "$expected" ] && [ "$(size "$image")" != "$expected" ]; then
  echo "compare-yuv: $image has $(size "$image") bytes, not $expected"
  exit 1
fi

# cmp -l lists each differing byte: its offset (from 1) and both values in octal.
# cmp exits 1 when the files differ, which is no failure here.
{ cmp -l "$reference" "$image" || [ $? -eq 1 ]; } | awk -v total="$(size "$image")" '
  function octal(s,   v, i) { v = 0; for (i = 1; i <= length(s); ++i) v = v * 8 + substr(s, i, 1); return v }
  {
    d = octal($2) - octal($3); if (d < 0) d = -d
    ++differ; if (d > worst) { worst = d; at = $1 - 1 }
  }
  END {
    printf "compare-yuv: %d of %d samples differ, by at most %d", differ, total, worst
    if (worst > 1) { printf " (the largest at byte %d)\n", at; exit 1 }
    printf "\n"
  }'
