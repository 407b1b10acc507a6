#!/usr/bin/env bash
# The ABI check sees a public record that changes: a scratch library that
# takes camera::MetaFrame, built once with the public header and once with a
# copy of it that has one field more, compares alike with itself and
# differently with the other, with the options scripts/check-abi.sh uses.
# Usage: guard_test.sh <source include dir> <c++ compiler> <work dir>
set -euo pipefail
include="$1" cxx="$2" work="$3"
rm -rf "$work"
mkdir -p "$work/same" "$work/changed/orvex/host"
# The changed copy: one field after stride, and no layout asserts (they
# would refuse it).
cp -r "$include/orvex" "$work/same/"
cp -r "$include/orvex" "$work/changed/"
sed -i -e 's/^\( *\)int32_t stride;\(.*\)$/\1int32_t stride;\2\n\1int32_t added;/' -e '/static_assert/d' \
  "$work/changed/orvex/host/frame_records.h"
grep -q "int32_t added;" "$work/changed/orvex/host/frame_records.h"
cat > "$work/scratch.cpp" <<'SRC'
#include "orvex/host/frame_records.h"
__attribute__((visibility("default"))) int ScratchFrameWidth(const camera::MetaFrame *frame)
{
    return frame->width;
}
SRC
abi_of() {
  "$cxx" -std=c++17 -g -O0 -fPIC -shared -I"$work/$1" -o "$work/$1.so" "$work/scratch.cpp"
  abidw --headers-dir "$work/$1/orvex" --load-all-types --drop-private-types --no-show-locs --no-corpus-path \
    --no-comp-dir-path --out-file "$work/$1.abi" "$work/$1.so"
}
abi_of same
abi_of changed
if ! abidiff --non-reachable-types "$work/same.abi" "$work/same.abi"; then
  echo "the unchanged record compares as changed"
  exit 1
fi
if abidiff --non-reachable-types "$work/same.abi" "$work/changed.abi" > "$work/report.txt"; then
  echo "a field added to camera::MetaFrame passed the ABI check"
  exit 1
fi
grep -q "camera::MetaFrame" "$work/report.txt" || { cat "$work/report.txt"; echo "the report does not name the record"; exit 1; }
echo "the ABI check catches a field added to camera::MetaFrame"
