#!/usr/bin/env bash
# Compares the ABI of a built liborvexV3.so with the committed baseline
# (abi/liborvexV3.abi): its exported functions and variables, and every type
# the public headers define (records' layouts, virtual slot orders), also
# those no exported function reaches. Fails on any change. A change made on
# purpose updates the baseline (--update) in the same commit as a line of
# CHANGELOG.md that says what changed for hosts; the check fails when the
# last commit that changed the baseline left CHANGELOG.md alone.
# Usage: scripts/check-abi.sh [--update] [build dir (default build/host)]
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
build="${1:-build/host}"
bash scripts/install-deps.sh
baseline=abi/liborvexV3.abi
lib="$build/liborvexV3.so"
[ -f "$lib" ] || { echo "abi: $lib is missing (build the host preset first)"; exit 1; }
abi_of() { bash scripts/abi.sh dump "$1" include "$2"; }
if [ "$update" -eq 1 ]; then
  abi_of "$lib" "$baseline"
  echo "abi: $baseline updated from $lib; say what changed for hosts in CHANGELOG.md, in the same commit"
  exit 0
fi
current="$(mktemp)"
trap 'rm -f "$current"' EXIT
abi_of "$lib" "$current"
status=0
bash scripts/abi.sh compare "$baseline" "$current" > "$current.report" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$current.report"
  rm -f "$current.report"
  echo "abi: $lib differs from $baseline (abidiff status $status). If that is meant, run"
  echo "     bash scripts/check-abi.sh --update and add a line to CHANGELOG.md, in one commit."
  exit 1
fi
rm -f "$current.report"
if git rev-parse --git-dir > /dev/null 2>&1; then
  last="$(git log -1 --format=%H -- "$baseline")"
  if [ -n "$last" ] && ! git show --name-only --format= "$last" | grep -qx CHANGELOG.md; then
    echo "abi: commit $last changed $baseline but not CHANGELOG.md"
    exit 1
  fi
fi
echo "abi: $lib matches $baseline"
