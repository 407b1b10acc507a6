#!/usr/bin/env bash
# The ABI check sees a public record that changes: a scratch library that
# takes camera::MetaFrame, built once with the public header and once with a
# copy of it that has one field more, compares alike with itself and
# differently with the other, with the options scripts/check-abi.sh uses.
# Usage: abi_guard_test.sh <source include dir> <c++ compiler> <work dir>
set -euo pipefail
include="$1" cxx="$2" work="$3"
rm -rf "$work"
mkdir -p "$work/same/include" "$work/changed/include"
# The changed copy: one field after stride, and no layout asserts (they
# would refuse it).
cp -r "$include/orvex" "$work/same/include/"
cp -r "$include/orvex" "$work/changed/include/"
sed -i -e 's/^\( *\)int32_t stride;\(.*\)$/\1int32_t stride;\2\n\1int32_t added;/' -e '/static_assert/d' \
  "$work/changed/include/orvex/host/frame_records.h"
grep -q "int32_t added;" "$work/changed/include/orvex/host/frame_records.h"
cat > "$work/scratch.cpp" <<'SRC'
#include "orvex/host/frame_records.h"
__attribute__((visibility("default"))) int ScratchFrameWidth(const camera::MetaFrame *frame)
{
    return frame->width;
}
SRC
abi="$(dirname "$0")/../../scripts/abi.sh"
abi_of() {
  "$cxx" -std=c++17 -g -O0 -fPIC -shared -I"$work/$1/include" -o "$work/$1.so" "$work/scratch.cpp"
  bash "$abi" dump "$work/$1.so" "$work/$1/include" "$work/$1.abi"
}
abi_of same
abi_of changed
if ! bash "$abi" compare "$work/same.abi" "$work/same.abi"; then
  echo "the unchanged record compares as changed"
  exit 1
fi
if bash "$abi" compare "$work/same.abi" "$work/changed.abi" > "$work/report.txt"; then
  echo "a field added to camera::MetaFrame passed the ABI check"
  exit 1
fi
grep -q "camera::MetaFrame" "$work/report.txt" || { cat "$work/report.txt"; echo "the report does not name the record"; exit 1; }
echo "the ABI check catches a field added to camera::MetaFrame"
