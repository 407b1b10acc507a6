#!/usr/bin/env bash
# Builds for the 64-bit Arm device: the library and its stand-ins as shipped
# (preset device), checked against a native build of the same tree; then the
# emulated tests (preset device-test), run under qemu-aarch64.
# JOBS sets the build parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"
start=$(date +%s)

cmake --preset device
cmake --build --preset device -j "$jobs"
cmake --preset host
cmake --build --preset host -j "$jobs" --target orvexV3
bash scripts/check-device-lib.sh build/host/liborvexV3.so build/device/liborvexV3.so

cmake --preset device-test
cmake --build --preset device-test -j "$jobs"
emulated=$(date +%s)
ctest --preset device-test -j "$jobs"
end=$(date +%s)
echo "cross: emulated tests $(( end - emulated )) s, whole aarch64 stage $(( end - start )) s"
