#!/usr/bin/env bash
# The ABI of a shared library as scripts/check-abi.sh and its test read it,
# in one place:
#   abi.sh dump <library> <include dir holding orvex/> <out.abi>
#     libabigail's description of the library: its exported functions and
#     variables, and every type of the public headers, also those no
#     exported symbol reaches (records passed as void *, virtual slots).
#     Paths are made relative to the include dir's parent, so that two
#     checkouts give the same file; a public header's path reads
#     include/orvex/... however the compiler wrote it (GCC absolute, Clang
#     relative to the directory it ran in).
#   abi.sh compare <a.abi> <b.abi>
#     abidiff of the two, reachable or not, with the public headers' types
#     alone counted (abi/public_types.supp); its exit status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
case "${1:-}" in
  dump)
    lib="$2" include="$(cd "$3" && pwd)" out="$4"
    abidw --headers-dir "$include/orvex" --load-all-types --drop-private-types --no-corpus-path \
      --no-comp-dir-path --out-file "$out" "$lib"
    sed -i -e "s|$(dirname "$include")/||g" -e "s|filepath='[^']*/include/orvex/|filepath='include/orvex/|g" "$out"
    ;;
  compare)
    abidiff --non-reachable-types --suppressions "$root/abi/public_types.supp" "$2" "$3"
    ;;
  *)
    echo "usage: abi.sh dump <library> <include dir> <out.abi> | compare <a.abi> <b.abi>" >&2
    exit 2
    ;;
esac
