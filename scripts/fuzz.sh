#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time, starting from its
# seed corpus under fuzz/corpus/<target>/ (and with fuzz/<target>.dict when
# there is one). New inputs go to a scratch corpus in the build tree; the
# committed seeds stay as they are. The targets run side by side, one per
# core (JOBS overrides): each fuzzes on one thread, so every target gets the
# same time on a core however many there are.
# Usage: scripts/fuzz.sh <build-dir> [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: scripts/fuzz.sh <build-dir> [seconds]}"
seconds="${2:-20}"
jobs="${JOBS:-$(nproc)}"

targets=()
for seeds in fuzz/corpus/*/; do
  target="$(basename "$seeds")"
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "fuzz: $build/fuzz/$target is missing" >&2
    exit 1
  fi
  targets+=("$target")
done

# One target; its output goes to its log, its exit status is the fuzzer's.
fuzz_one() {
  local target="$1" work="$build/fuzz-work/$1"
  mkdir -p "$work/corpus" "$work/artifacts"
  local dict=()
  if [ -f "fuzz/$target.dict" ]; then
    dict=(-dict="fuzz/$target.dict")
  fi
  "$build/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "fuzz/corpus/$target/" >"$work/log" 2>&1
}

declare -A running=()  # pid -> target
status=0
# Waits for one running target to end and reports it when it failed.
reap() {
  local pid rc=0
  wait -n -p pid "${!running[@]}" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "fuzz: ${running[$pid]} failed; the last lines of $build/fuzz-work/${running[$pid]}/log:" >&2
    tail -n 40 "$build/fuzz-work/${running[$pid]}/log" >&2
    status=1
  fi
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do
    reap
  done
  echo "fuzz: $target for ${seconds}s"
  fuzz_one "$target" &
  running[$!]="$target"
done
while [ "${#running[@]}" -gt 0 ]; do
  reap
done
exit "$status"
