#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those
# that are missing. Safe to run again. Needs root (or sudo) on Debian 12.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ make binutils file
  libgtest-dev libgmock-dev googletest libbenchmark-dev libpng-dev
  libcairo2-dev pkg-config
  # JSON of the trace files, read by their tests and by the timeline drawer.
  nlohmann-json3-dev
  clang libclang-rt-14-dev clang-format-14
  ocl-icd-opencl-dev opencl-headers pocl-opencl-icd
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user
  # The reference of the public headers (scripts/check-docs.sh, the docs target).
  doxygen
  # The ABI baseline and its check (scripts/check-abi.sh, tests/build_and_exports).
  abigail-tools
  # The documentation's link check (scripts/check-links.py).
  python3
  # Benchmarks only: the conversion baseline of bench/frame (opencv_bench).
  # The library, its tests and tools never link it.
  libopencv-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
