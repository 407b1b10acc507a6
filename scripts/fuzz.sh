#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time, starting from its
# seed corpus under fuzz/corpus/<target>/ (and with fuzz/<target>.dict when
# there is one). New inputs go to a scratch corpus in the build tree; the
# committed seeds stay as they are.
# Usage: scripts/fuzz.sh <build-dir> [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: scripts/fuzz.sh <build-dir> [seconds]}"
seconds="${2:-20}"
status=0
for seeds in fuzz/corpus/*/; do
  target="$(basename "$seeds")"
  binary="$build/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: $binary is missing" >&2
    exit 1
  fi
  work="$build/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  dict=()
  if [ -f "fuzz/$target.dict" ]; then
    dict=(-dict="fuzz/$target.dict")
  fi
  echo "fuzz: $target for ${seconds}s"
  if ! "$binary" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" >"$work/log" 2>&1; then
    echo "fuzz: $target failed; the last lines of $work/log:" >&2
    tail -n 40 "$work/log" >&2
    status=1
  fi
done
exit "$status"
