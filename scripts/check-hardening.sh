#!/usr/bin/env bash
# Checks that a built liborvexV3.so carries the hardening of a system
# library, one named property a line, and fails when any is missing:
#   BIND_NOW              immediate binding (with GNU_RELRO: the whole
#                         relocation table read-only after loading)
#   GNU_RELRO             a read-only-after-relocation segment
#   non-executable stack  a GNU_STACK header without the execute flag
#   no TEXTREL            no relocation writes into the code
#   stack protector       __stack_chk_fail imported
#   fortified calls       some __*_chk routine imported (glibc builds only:
#                         other C libraries have none)
#   AArch64 feature note  BTI and PAC in the library's property note
#                         (AArch64 builds only). A linker keeps that note
#                         only when every object it links carries it; where
#                         the toolchain's own startup files or static
#                         runtime libraries do not, the library has none,
#                         and every object of ours must carry it instead.
# Usage: check-hardening.sh <liborvexV3.so> [<file listing the library's objects>]
# (the build writes that list as <build>/orvexV3-objects.txt).
set -euo pipefail
library="$1"
objects_list="${2:-}"

[ -f "$library" ] || { echo "hardening: no library at $library"; exit 1; }
machine=$(readelf -h "$library" | sed -n 's/^ *Machine: *//p')
readelf_cmd=readelf nm_cmd=nm
if [ "$machine" = AArch64 ] && [ "$(uname -m)" != aarch64 ]; then
  readelf_cmd=aarch64-linux-gnu-readelf nm_cmd=aarch64-linux-gnu-nm
fi
dynamic=$("$readelf_cmd" -dW "$library")
segments=$("$readelf_cmd" -lW "$library")
imports=$("$nm_cmd" -D --undefined-only "$library" | awk '{ print $2 }')
libc=$(sed -n 's/.*(NEEDED).*\[\(libc\.so[^]]*\)\]/\1/p' <<<"$dynamic")
case "$libc" in
  libc.so.6) libc_name=glibc ;;
  libc.so) libc_name=musl ;;
  *) libc_name="C library '${libc:-none}'" ;;
esac

missing=0
report() { # <ok|MISSING|n/a> <property> <what was seen>
  printf '  %-8s %-21s %s\n' "$1" "$2" "$3"
  [ "$1" != MISSING ] || missing=$((missing + 1))
}
has() { grep -Eq "$1" <<<"$2"; }

echo "hardening of $library ($machine, $libc_name):"
if has '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' "$dynamic"; then
  report ok BIND_NOW "dynamic FLAGS BIND_NOW"
else
  report MISSING BIND_NOW "no BIND_NOW or NOW flag: symbols bind lazily (link with -z now)"
fi
if has '^ *GNU_RELRO ' "$segments"; then
  report ok GNU_RELRO "GNU_RELRO segment"
else
  report MISSING GNU_RELRO "no GNU_RELRO segment (link with -z relro)"
fi
stack=$(awk '$1 == "GNU_STACK" { flags = ""; for (i = 7; i < NF; i++) flags = flags $i; print flags }' <<<"$segments")
if [ -z "$stack" ]; then
  report MISSING "non-executable stack" "no GNU_STACK header: loaders take the stack as executable"
elif [[ "$stack" == *E* ]]; then
  report MISSING "non-executable stack" "GNU_STACK is $stack (link with -z noexecstack)"
else
  report ok "non-executable stack" "GNU_STACK $stack"
fi
if has '\(TEXTREL\)|\(FLAGS\).*TEXTREL' "$dynamic"; then
  report MISSING "no TEXTREL" "text relocations present (compile with -fPIC)"
else
  report ok "no TEXTREL" "no TEXTREL entry or flag"
fi
if has '^__stack_chk_fail(@|$)' "$imports"; then
  report ok "stack protector" "imports __stack_chk_fail"
else
  report MISSING "stack protector" "__stack_chk_fail not imported (compile with -fstack-protector-strong)"
fi
if [ "$libc_name" = glibc ]; then
  fortified=$(grep -E '^__[a-z0-9_]+_chk(@|$)' <<<"$imports" | grep -v '^__stack_chk' | sed 's/@.*//' | sort -u | tr '\n' ' ' || true)
  if [ -n "$fortified" ]; then
    report ok "fortified calls" "${fortified% }"
  else
    report MISSING "fortified calls" "no __*_chk routine imported (compile optimised with -D_FORTIFY_SOURCE=2)"
  fi
else
  report n/a "fortified calls" "$libc_name has no fortified routines"
fi

# The note's features as readelf prints them ("BTI, PAC"), or nothing.
aarch64_features() { "$readelf_cmd" -n "$1" | sed -n 's/.*AArch64 feature: *//p' | head -n 1; }
wanted="BTI, PAC"
if [ "$machine" = AArch64 ]; then
  features=$(aarch64_features "$library")
  if [ "$features" = "$wanted" ]; then
    report ok "AArch64 feature note" "$features"
  elif [ -n "$features" ]; then
    report MISSING "AArch64 feature note" "$features, not $wanted (compile with -mbranch-protection=standard)"
  elif [ -z "$objects_list" ]; then
    report MISSING "AArch64 feature note" "none in the library, and no list of its objects to look in"
  else
    mapfile -t objects < "$objects_list"
    without=()
    for o in "${objects[@]}"; do
      [ "$(aarch64_features "$o")" = "$wanted" ] || without+=("$(basename "$o")")
    done
    if [ "${#objects[@]}" -eq 0 ]; then
      report MISSING "AArch64 feature note" "none in the library, and $objects_list lists no object"
    elif [ "${#without[@]}" -eq 0 ]; then
      report ok "AArch64 feature note" "$wanted in each of the library's ${#objects[@]} objects; none in the linked library, as an object of the toolchain's lacks it"
    else
      report MISSING "AArch64 feature note" "none in the library; ${#without[@]} of ${#objects[@]} objects lack $wanted: ${without[*]:0:5}"
    fi
  fi
fi

if [ "$missing" -ne 0 ]; then
  echo "hardening: $library lacks $missing of the properties checked"
  exit 1
fi
echo "hardening: $library has every property checked"
