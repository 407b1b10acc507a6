#!/usr/bin/env bash
# Writes the linker version script of liborvexV3.so from the export lists.
# Each global symbol defined in the library's objects whose demangled name,
# spelled as names.sed spells it, is on a list goes into the script by its
# mangled name. The match is made here, on one demangler's output, so the
# script names the symbols exactly whichever compiler, standard library and
# linker built them. Fails when a listed name is defined nowhere, is listed
# twice, or is not written in the lists' form.
# Usage: version_script.sh <nm> <archive of the library objects> <out> <list>...
set -euo pipefail
nm="$1"; archive="$2"; out="$3"; shift 3
names_sed="$(dirname "$0")/names.sed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "export lists: $*" >&2; exit 1; }

cat "$@" | grep -v -e '^#' -e '^$' | LC_ALL=C sort > "$work/listed"
sed -f "$names_sed" "$work/listed" | LC_ALL=C sort > "$work/listed.normal"
if ! diff "$work/listed" "$work/listed.normal" > "$work/spelling"; then
  cat "$work/spelling" >&2
  fail "names spelled with a standard library's inline namespace, ABI tag or type aliases (< as written, > as the lists write them)"
fi
dups=$(uniq -d "$work/listed")
[ -z "$dups" ] || fail "listed more than once: $dups"

# Global symbols the objects define (code, data, weak, unique), mangled.
"$nm" -g --defined-only -P "$archive" | awk 'NF >= 3 && $2 ~ /^[TtDdBbRrVvWwiu]$/ { print $1 }' |
  LC_ALL=C sort -u > "$work/mangled"
c++filt < "$work/mangled" | sed -f "$names_sed" > "$work/demangled"
paste -d '\t' "$work/demangled" "$work/mangled" > "$work/defined"

awk -F '\t' -v missing="$work/missing" '
  NR == FNR { want[$0] = 1; next }
  ($1 in want) { print "    " $2 ";"; found[$1] = 1 }
  END { for (n in want) if (!(n in found)) print n > missing }
' "$work/listed" "$work/defined" > "$work/globals"
if [ -s "$work/missing" ]; then
  LC_ALL=C sort "$work/missing" >&2
  fail "the names above are listed but not defined in $archive"
fi
{
  echo "{"
  echo "  global:"
  cat "$work/globals"
  echo "  local: *;"
  echo "};"
} > "$work/map"
mv "$work/map" "$out"
