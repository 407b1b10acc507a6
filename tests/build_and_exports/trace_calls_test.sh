#!/usr/bin/env bash
# The library calls the system trace, and the same sources built with the
# trace compiled out (the benchmarks' copy) neither call it nor load it.
# Usage: trace_calls_test.sh <nm> <readelf> <library> <untraced copy>
set -euo pipefail
nm="$1"; readelf="$2"; library="$3"; untraced="$4"
fail=0

imports() { "$nm" -D --undefined-only "$1" | awk '{print $NF}' | sed 's/@.*//'; }
traced_calls="$(imports "$library")"
untraced_calls="$(imports "$untraced")"
needed="$("$readelf" -d "$untraced")"
for call in OH_HiTrace_StartTrace OH_HiTrace_FinishTrace; do
  if ! grep -qx "$call" <<<"$traced_calls"; then
    echo "$library does not call $call"
    fail=1
  fi
done
if grep -q '^OH_HiTrace_' <<<"$untraced_calls"; then
  echo "$untraced still calls: $(grep '^OH_HiTrace_' <<<"$untraced_calls" | tr '\n' ' ')"
  fail=1
fi
if grep -q 'NEEDED.*libhitrace_ndk' <<<"$needed"; then
  echo "$untraced loads the trace library"
  fail=1
fi
exit "$fail"
