#!/usr/bin/env bash
# The hardening check (scripts/check-hardening.sh) passes a library built
# with every flag, and names exactly the property a library built without
# one of them lacks, on x86-64 and on AArch64.
# Usage: check_hardening_fails.sh <work dir> <c compiler>
set -euo pipefail
work="$1" cc="$2"
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../scripts/check-hardening.sh"
fixture="$here/hardening_fixture.c"
rm -rf "$work" && mkdir -p "$work"

hardened=(-O2 -fPIC -fstack-protector-strong -D_FORTIFY_SOURCE=2
  -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
# name | compiler | flags added after the hardened ones (the later wins) | property then missing
cases=(
  "hardened|$cc||"
  "lazy|$cc|-Wl,-z,lazy|BIND_NOW"
  "norelro|$cc|-Wl,-z,norelro|GNU_RELRO"
  "execstack|$cc|-Wl,-z,execstack|non-executable stack"
  "textrel|$cc|-DFIXTURE_TEXT_RELOCATION -Wl,-z,notext|no TEXTREL"
  "nossp|$cc|-fno-stack-protector|stack protector"
  "unfortified|$cc|-U_FORTIFY_SOURCE|fortified calls"
  "aarch64|aarch64-linux-gnu-gcc|-mbranch-protection=standard|"
  "aarch64-nobranch|aarch64-linux-gnu-gcc||AArch64 feature note"
)
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name compiler extra expected <<<"$row"
  dir="$work/$name"
  mkdir -p "$dir"
  # The added flags are separate words.
  if ! { "$compiler" "${hardened[@]}" $extra -c "$fixture" -o "$dir/fixture.o" &&
         "$compiler" "${hardened[@]}" $extra -shared "$dir/fixture.o" -o "$dir/libfixture.so"; } \
       > "$dir/build.log" 2>&1; then
    echo "case $name: the fixture does not build:"
    cat "$dir/build.log"
    exit 1
  fi
  echo "$dir/fixture.o" > "$dir/objects.txt"
  status=0
  bash "$check" "$dir/libfixture.so" "$dir/objects.txt" > "$dir/check.log" || status=$?
  # The property stands in columns 12 to 32 of a MISSING line.
  seen=$(awk '/^  MISSING / { p = substr($0, 12, 21); sub(/ +$/, "", p); print p }' "$dir/check.log" | paste -sd '|')
  if [ "$seen" != "$expected" ] || { [ -z "$expected" ] && [ "$status" -ne 0 ]; } ||
     { [ -n "$expected" ] && [ "$status" -eq 0 ]; }; then
    echo "case $name: expected missing '${expected:-nothing}', the check said '${seen:-nothing}' (exit $status):"
    cat "$dir/check.log"
    failed=$((failed + 1))
  fi
done
echo "hardening check: $(( ${#cases[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
