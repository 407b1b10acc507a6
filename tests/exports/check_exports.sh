#!/usr/bin/env bash
# Compares the library's dynamic symbols (demangled) with the documented
# list in tests/exports/*.list. Usage: check_exports.sh <library> <nm> <list dir>
set -euo pipefail
lib="$1"; nm="$2"; dir="$3"
actual=$(mktemp); expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
"$nm" -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' | sort -u > "$actual"
cat "$dir"/*.list | grep -v '^#' | grep -v '^$' | sort -u > "$expected"
if ! diff -u "$expected" "$actual"; then
  echo "exported symbols differ from the documented list (- documented, + exported)"
  exit 1
fi
echo "exports match: $(wc -l < "$actual") symbols"
