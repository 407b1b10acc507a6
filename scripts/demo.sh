#!/usr/bin/env bash
# The project's main job in one command: installs what is missing, builds the
# host preset's library, GPU runtime assets and demo host, and runs the demo
# on the built-in test chart with the OpenCL raw2x object. Extra arguments go
# to the demo (see: build/host/tools/orvex_demo/orvex_demo --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset host > /dev/null
cmake --build --preset host -j "$(nproc)" --target orvex_demo orvex_cl_assets orvex_cl_adapter
exec build/host/tools/orvex_demo/orvex_demo --output-dir build/host/demo "$@"
