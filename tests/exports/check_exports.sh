#!/usr/bin/env bash
# Compares the library's dynamic symbols (demangled, va_list spelled as
# `va_list`) with the export lists the version script was made from.
# Usage: check_exports.sh <library> <nm> <list>...
set -euo pipefail
lib="$1"; nm="$2"; shift 2
actual=$(mktemp); expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
"$nm" -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' |
  sed -e 's/__va_list_tag\*/va_list/g' -e 's/std::__va_list/va_list/g' | sort -u > "$actual"
cat "$@" | grep -v '^#' | grep -v '^$' | sort -u > "$expected"
if ! diff -u "$expected" "$actual"; then
  echo "exported symbols differ from the export lists (- listed, + exported)"
  exit 1
fi
echo "exports match: $(wc -l < "$actual") symbols"
