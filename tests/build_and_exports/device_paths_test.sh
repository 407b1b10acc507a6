#!/usr/bin/env bash
# The fixed device directories have one owner: of the library's sources only
# common/src/device_paths.cpp spells their build settings, the built library
# holds the directories it was configured with, and it reads no environment
# variable (it imports no getenv).
# Usage: device_paths_test.sh <source dir> <nm> <library> <vendor lib dir> <cl asset dir>
set -euo pipefail
src="$1"; nm="$2"; library="$3"; vendor="$4"; assets="$5"
fail=0

owners="$(cd "$src" && grep -rlE 'ORVEX_(VENDOR_LIB|CL_ASSET)_DIR' src common bounded | sort)"
if [ "$owners" != "common/src/device_paths.cpp" ]; then
  echo "library sources that spell the device directory settings:"
  echo "$owners"
  fail=1
fi

for dir in "$vendor" "$assets"; do
  if ! grep -qaF -- "$dir" "$library"; then
    echo "$library does not hold the configured directory $dir"
    fail=1
  fi
done

imports="$("$nm" -D --undefined-only "$library" | awk '{print $NF}')"
if grep -qE '^(secure_)?getenv(@|$)' <<<"$imports"; then
  echo "$library imports getenv"
  fail=1
fi

[ "$fail" -eq 0 ] && echo "the device directories come from device_paths.cpp alone"
exit "$fail"
