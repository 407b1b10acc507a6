#!/usr/bin/env bash
# Compares the library's dynamic symbols, demangled and spelled as the export
# lists write them (cmake/exports/names.sed), with the export lists: each
# listed name must be defined and exported, and nothing else.
# Usage: check_exports.sh <library> <nm> <list>...
set -euo pipefail
lib="$1"; nm="$2"; shift 2
names_sed="$(dirname "$0")/../../cmake/exports/names.sed"
actual=$(mktemp); expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
"$nm" -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' |
  sed -f "$names_sed" | LC_ALL=C sort -u > "$actual"
cat "$@" | grep -v '^#' | grep -v '^$' | LC_ALL=C sort -u > "$expected"
if ! diff -u "$expected" "$actual"; then
  echo "$(basename "$lib"): exported symbols differ from the export lists (- listed, + exported)"
  exit 1
fi
echo "exports match: $(wc -l < "$actual") symbols"
