#!/usr/bin/env bash
# Installs what is missing, builds the host preset and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset host
cmake --build --preset host -j "$(nproc)"
ctest --preset host -j "$(nproc)"
