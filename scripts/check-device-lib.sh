#!/usr/bin/env bash
# Checks the cross-built library against the native build of the same tree:
# an AArch64 ELF shared object named liborvexV3.so (file name and soname)
# that exports exactly the native build's dynamic symbols.
# Usage: check-device-lib.sh <native liborvexV3.so> <aarch64 liborvexV3.so>
set -euo pipefail
native="$1"; device="$2"
readelf=aarch64-linux-gnu-readelf
nm_device=aarch64-linux-gnu-nm

fail() { echo "device library: $*"; exit 1; }

[ "$(basename "$device")" = liborvexV3.so ] || fail "$device is not named liborvexV3.so"
header=$("$readelf" -h "$device") || fail "$device is not an ELF file"
grep -Eq 'Class:[[:space:]]+ELF64' <<<"$header" || fail "not a 64-bit ELF object"
grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || fail "not a shared object"
grep -Eq 'Machine:[[:space:]]+AArch64' <<<"$header" || fail "not built for AArch64"
soname=$("$readelf" -d "$device" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = liborvexV3.so ] || fail "soname is '$soname', not liborvexV3.so"

# Demangled names, spelled as the export lists write them: the same for
# every ABI and standard library.
exports() {
  "$1" -D --defined-only -C "$2" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' |
    sed -f "$(dirname "$0")/../cmake/exports/names.sed" | LC_ALL=C sort -u
}
native_syms=$(mktemp); device_syms=$(mktemp)
trap 'rm -f "$native_syms" "$device_syms"' EXIT
exports nm "$native" > "$native_syms"
exports "$nm_device" "$device" > "$device_syms"
[ -s "$native_syms" ] || fail "the native library $native exports nothing"
if ! diff -u "$native_syms" "$device_syms"; then
  fail "exports differ from the native build (- native, + aarch64)"
fi
echo "device library: AArch64 ELF shared object liborvexV3.so, $(wc -l < "$device_syms") exports as native"
