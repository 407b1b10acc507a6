#!/usr/bin/env bash
# The GPU runtime and the frame path on the aarch64 build (GNU toolchain and
# glibc, which Debian's arm64 PoCL is built for), under qemu-aarch64: the
# tests labelled gpu or frame (preset device-gpu), then one frame of the
# demo's built-in chart, compared with the native build's image of the same
# chart within one code value per sample.
# JOBS sets the build and test parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"
start=$(date +%s)

bash scripts/aarch64-opencl-root.sh build/aarch64-opencl
prepared=$(date +%s)
cmake --preset device-gpu
cmake --build --preset device-gpu -j "$jobs"
built=$(date +%s)
ctest --preset device-gpu -j "$jobs"
tested=$(date +%s)

# The native demo comes from the host build of the earlier CI steps.
cmake --preset host > /dev/null
cmake --build --preset host -j "$jobs" --target orvex_demo
width=1920 height=1080
frame=(--width "$width" --height "$height" --no-progress)
out=build/device-gpu/demo-frame
rm -rf "$out"
mkdir -p "$out"
build/aarch64-opencl/run build/device-gpu/tools/orvex_demo/orvex_demo "${frame[@]}" --output-dir "$out/aarch64"
build/host/tools/orvex_demo/orvex_demo "${frame[@]}" --output-dir "$out/native" > /dev/null
bash scripts/compare-yuv.sh "$out/native/frame.nv12" "$out/aarch64/frame.nv12" $(( width * height * 3 / 2 ))
end=$(date +%s)
echo "cross-gpu: arm64 OpenCL root $(( prepared - start )) s, build $(( built - prepared )) s," \
     "tests $(( tested - built )) s, demo frame $(( end - tested )) s, whole stage $(( end - start )) s"
