#!/usr/bin/env bash
# Installs the build into a fresh prefix, then configures, builds and runs
# the host integration example against that installed tree alone.
# Usage: check_consumer.sh <build dir> <example dir> <work dir> <c++ compiler>
set -euo pipefail
build="$1" example="$2" work="$3" cxx="$4"
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" > "$work.install.log" 2>&1 || { cat "$work.install.log"; exit 1; }
test -f "$work/prefix/lib/cmake/orvexV3/orvexV3Config.cmake"
test -f "$work/prefix/include/orvex/raw2x_param.h"
cmake -S "$example" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
cmake --build "$work/build"
"$work/build/host_integration"
