#!/usr/bin/env bash
# Prepares what the aarch64 build needs to run OpenCL under qemu-aarch64:
#
#   <cache>/sysroot   Debian's arm64 PoCL with its run-time closure, the ICD
#                     loader and libpng, unpacked with dpkg -x (never
#                     installed: an :arm64 install would replace the build
#                     machine's compilers and PoCL), absolute symlinks made
#                     relative so they resolve inside the folder
#   <cache>/dev       only the arm64 OpenCL, libpng and zlib headers and link
#                     libraries, for find_package: the arm64 libc headers
#                     stay off the include path
#   <out>/run         the emulator: qemu-aarch64 on the sysroot, with the
#                     vendor file and the kernel linker below
#   <out>/vendors/    an OpenCL vendor file naming PoCL by its full path in
#                     the sysroot (PoCL looks for its kernel library beside
#                     the path it was loaded from, which qemu does not map)
#   <out>/bin/ld      PoCL links each kernel with a child ld; qemu-user cannot
#                     start an aarch64 child, so the child is the build
#                     machine's cross linker
#
# Downloads stay in <cache>/debs; the folders are unpacked again only when
# the package set changes. Safe to run again.
# Usage: aarch64-opencl-root.sh <out dir>   (cache: $ORVEX_AARCH64_CACHE,
# default /var/cache/orvex/aarch64-opencl, or ~/.cache/orvex/aarch64-opencl
# when not root)
set -euo pipefail
out="$(mkdir -p "$1" && cd "$1" && pwd)"
SUDO=""
default_cache=/var/cache/orvex/aarch64-opencl
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
  default_cache="${XDG_CACHE_HOME:-$HOME/.cache}/orvex/aarch64-opencl"
fi
cache="${ORVEX_AARCH64_CACHE:-$default_cache}"
mkdir -p "$cache/debs"
cache="$(cd "$cache" && pwd)"
# One preparation at a time per cache (another build may share it).
exec 9> "$cache/lock"
flock 9

# Another apt client may hold the lock for a while: wait for it.
apt_retry() {
  local try
  for try in $(seq 1 60); do
    if "$@"; then
      return 0
    fi
    echo "aarch64 OpenCL root: '$*' failed (apt lock held?), retry $try in 10 s" >&2
    sleep 10
  done
  return 1
}

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  apt_retry $SUDO dpkg --add-architecture arm64
fi
if ! apt-cache show pocl-opencl-icd:arm64 > /dev/null 2>&1; then
  apt_retry $SUDO apt-get update -qq
fi

# PoCL's run-time closure: the arm64 packages and the architecture-free ones
# (unqualified names in the listing are the build machine's own packages).
runtime_names() {
  local names
  names=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances pocl-opencl-icd:arm64 | grep -v '^[ <]' | sort -u)
  grep ':arm64$' <<< "$names"
  # shellcheck disable=SC2046
  apt-cache show --no-all-versions $(grep -v ':' <<< "$names") |
    awk '/^Package: / { name = $2 } /^Architecture: all$/ { print name }'
  echo ocl-icd-libopencl1:arm64
  echo libpng16-16:arm64
}
dev_names() {
  echo ocl-icd-opencl-dev:arm64 opencl-c-headers libpng-dev:arm64 zlib1g-dev:arm64
}

# File names of the candidate versions (no download).
deb_files() {
  # shellcheck disable=SC2046
  apt-get download --print-uris $("$1") | awk '{ print $2 }' | sort
}

# The packages among <deb files> that the cache lacks, as apt names them.
missing_names() {
  local file
  for file in $1; do
    [ -f "$cache/debs/$file" ] && continue
    case "$file" in
      *_arm64.deb) echo "${file%%_*}:arm64" ;;
      *) echo "${file%%_*}" ;;
    esac
  done
}
download() {
  echo "aarch64 OpenCL root: downloading $# packages into $cache/debs" >&2
  (cd "$cache/debs" && apt-get download -qq "$@" >&2)
}

# Downloads what the cache lacks of <list function>'s packages and prints
# their file names (name_version_arch.deb).
fetch() {
  local files missing
  files=$(deb_files "$1")
  missing=$(missing_names "$files")
  # shellcheck disable=SC2086
  if [ -n "$missing" ] && ! download $missing; then
    # The lists name versions the archive no longer has: refresh them.
    apt_retry $SUDO apt-get update -qq
    files=$(deb_files "$1")
    missing=$(missing_names "$files")
    [ -z "$missing" ] || download $missing
  fi
  echo "$files"
}

# Unpacks <debs> into <dir> unless it holds exactly those already.
unpack() {
  local dir="$1" files="$2" file link target
  if [ -f "$dir.list" ] && [ "$(cat "$dir.list")" = "$files" ] && [ -d "$dir" ]; then
    return 0
  fi
  echo "aarch64 OpenCL root: unpacking $(wc -l <<< "$files") packages into $dir" >&2
  rm -rf "$dir" "$dir.new" "$dir.list"
  mkdir -p "$dir.new"
  for file in $files; do
    dpkg -x "$cache/debs/$file" "$dir.new"
  done
  find "$dir.new" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$dir.new$target")" "$link"
  done
  mv "$dir.new" "$dir"
  echo "$files" > "$dir.list"
}

unpack "$cache/sysroot" "$(fetch runtime_names)"
sysroot="$cache/sysroot"
multiarch=usr/lib/aarch64-linux-gnu

# The link folder: headers and link libraries of the -dev packages, with the
# shared objects they name copied from the sysroot.
dev_files=$(fetch dev_names)
if ! [ -f "$cache/dev.list" ] || [ "$(cat "$cache/dev.list")" != "$dev_files" ] ||
   ! [ -f "$cache/dev.sysroot" ] || ! cmp -s "$cache/dev.sysroot" "$cache/sysroot.list"; then
  unpack "$cache/dev-unpacked" "$dev_files"
  rm -rf "$cache/dev" "$cache/dev.list"
  mkdir -p "$cache/dev/$multiarch"
  cp -a "$cache/dev-unpacked/usr/include" "$cache/dev/usr/"
  for lib in libOpenCL libpng16 libz; do
    cp -a "$sysroot/$multiarch/$lib".so.* "$cache/dev/$multiarch/" 2> /dev/null ||
      cp -a "$sysroot/lib/aarch64-linux-gnu/$lib".so.* "$cache/dev/$multiarch/"
  done
  # The link names point wherever the packages put the library: here, beside it.
  for lib in libOpenCL libpng16 libpng libz; do
    ln -sfn "$(basename "$(readlink "$cache/dev-unpacked/$multiarch/$lib.so")")" "$cache/dev/$multiarch/$lib.so"
  done
  cp "$cache/sysroot.list" "$cache/dev.sysroot"
  echo "$dev_files" > "$cache/dev.list"
fi

# The generated pieces, with the paths of this machine.
pocl=$(find "$sysroot/$multiarch" -maxdepth 1 -name 'libpocl.so.*' -type f | sort | head -n 1)
[ -n "$pocl" ] || { echo "aarch64 OpenCL root: no libpocl.so in $sysroot" >&2; exit 1; }
gcc_dir=$(find /usr/lib/gcc-cross/aarch64-linux-gnu -mindepth 1 -maxdepth 1 -type d | sort -V | tail -n 1)
mkdir -p "$out/vendors" "$out/bin"
ln -sfn "$sysroot" "$out/sysroot"
ln -sfn "$cache/dev" "$out/dev"
echo "$pocl" > "$out/vendors/pocl.icd"

cat > "$out/bin/ld" <<EOF
#!/bin/sh
# The kernel linker PoCL starts: the cross linker, with the cross toolchain's
# libraries (the library folders PoCL names are the arm64 system's).
exec aarch64-linux-gnu-ld -L"$gcc_dir" -L/usr/aarch64-linux-gnu/lib "\$@"
EOF
chmod +x "$out/bin/ld"

cat > "$out/run" <<EOF
#!/bin/sh
# Runs an aarch64 program under qemu-aarch64 with Debian's arm64 PoCL.
export OCL_ICD_VENDORS="$out/vendors"
export COMPILER_PATH="$out/bin"
export POCL_CACHE_DIR="\${POCL_CACHE_DIR:-$out/pocl-cache}"
exec qemu-aarch64 -L "$sysroot" "\$@"
EOF
chmod +x "$out/run"
echo "aarch64 OpenCL root: $out/run (sysroot $sysroot)"
