#!/usr/bin/env bash
# The cached device directories follow ORVEX_HOST_ROOT when it changes, and
# keep a value chosen on the command line until it does.
# Usage: host_root_dirs_test.sh <cmake> <source dir> <scratch dir>
set -euo pipefail
cmake="$1"; src="$2"; build="$3"
rm -rf "$build"
trap 'rm -rf "$build"' EXIT
configure() {
  "$cmake" -S "$src" -B "$build" -G Ninja -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCH=OFF \
    -DORVEX_BUILD_TOOLS=OFF -DORVEX_BUILD_FUZZ=OFF "$@" >/dev/null
}
cached() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
expect() {
  local name="$1" want="$2" got
  got="$(cached "$name")"
  if [ "$got" != "$want" ]; then
    echo "$name is '$got', expected '$want' ($3)"
    exit 1
  fi
}
configure -DORVEX_HOST_ROOT=ON
expect ORVEX_VENDOR_LIB_DIR "$build/host-root/vendor/lib64/" "host root on"
expect ORVEX_CL_ASSET_DIR "$build/host-root/chip_prod/etc/camera/libcl/" "host root on"
configure -DORVEX_HOST_ROOT=OFF
expect ORVEX_VENDOR_LIB_DIR "/vendor/lib64/" "host root turned off"
expect ORVEX_CL_ASSET_DIR "/chip_prod/etc/camera/libcl/" "host root turned off"
configure -DORVEX_CL_ASSET_DIR=/chosen/
configure
expect ORVEX_CL_ASSET_DIR "/chosen/" "a chosen directory, host root unchanged"
configure -DORVEX_HOST_ROOT=ON
expect ORVEX_VENDOR_LIB_DIR "$build/host-root/vendor/lib64/" "host root turned on again"
expect ORVEX_CL_ASSET_DIR "$build/host-root/chip_prod/etc/camera/libcl/" "host root turned on again"
echo "device directories follow ORVEX_HOST_ROOT"
