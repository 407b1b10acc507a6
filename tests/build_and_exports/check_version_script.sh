#!/usr/bin/env bash
# The version script generator on the library's own objects: the lists as
# they are give a script whose every name demangles to a listed one; a list
# with one more name that no object defines, a name written with a standard
# library's inline namespace or ABI tag, or a name listed twice, fails.
# Usage: check_version_script.sh <nm> <archive of the library objects> <list>...
set -euo pipefail
nm="$1"; archive="$2"; shift 2
here="$(dirname "$0")/../../cmake/exports"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cat "$@" > "$work/all.list"
bash "$here/version_script.sh" "$nm" "$archive" "$work/map" "$work/all.list"
grep -v -e '^#' -e '^$' "$work/all.list" | LC_ALL=C sort -u > "$work/listed"
sed -n 's/^    \(.*\);$/\1/p' "$work/map" | grep -vx 'local: \*' | c++filt | sed -f "$here/names.sed" |
  LC_ALL=C sort -u > "$work/mapped"
if ! diff -u "$work/listed" "$work/mapped"; then
  echo "the script's names are not the listed ones (- listed, + in the script)"
  failures=$((failures + 1))
fi

# case name | line added to the lists
while IFS='|' read -r what line; do
  cp "$work/all.list" "$work/case.list"
  printf '%s\n' "$line" >> "$work/case.list"
  if bash "$here/version_script.sh" "$nm" "$archive" "$work/case.map" "$work/case.list" 2> "$work/err"; then
    echo "accepted: $what ($line)"
    failures=$((failures + 1))
  else
    echo "rejected as it should be: $what: $(tail -n 1 "$work/err")"
  fi
done <<'CASES'
a name no object defines|VXC::Chrono::NoSuchRoutine()
a C name no object defines|OrvexNoSuchEntry
the libstdc++ inline namespace|VXC::FileLogPrinter::FileLogPrinter(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
the libc++ inline namespace|VXC::FileLogPrinter::FileLogPrinter(std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> > const&)
an ABI tag|VXC::Chrono::NowToString[abi:cxx11]()
a name listed twice|OrvexInit
CASES
[ "$failures" -eq 0 ]
echo "version script: $(wc -l < "$work/mapped") listed names, every wrong list rejected"
