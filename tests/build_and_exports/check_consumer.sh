#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs the host
# integration example against that installed tree alone, once through the
# CMake package and once through the pkg-config file, which carries the
# package's version.
# Usage: check_consumer.sh <build dir> <example dir> <work dir> <c++ compiler>
set -euo pipefail
build="$1" example="$2" work="$3" cxx="$4"
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" > "$work.install.log" 2>&1 || { cat "$work.install.log"; exit 1; }
test -f "$work/prefix/lib/cmake/orvexV3/orvexV3Config.cmake"
# The include tree is installed whole, each header compiling on its own
# there.
source_include="$(cd "$(dirname "$0")/../../include" && pwd)"
installed_include="$work/prefix/include"
if ! diff <(cd "$source_include" && find orvex -type f | sort) \
          <(cd "$installed_include" && find orvex -type f | sort); then
  echo "the installed include/orvex/ differs from the source tree's"
  exit 1
fi
(cd "$installed_include" && find orvex -name '*.h' | sort) |
  xargs -P 4 -I{} sh -c 'printf "#include \"%s\"\n" "$1" |
    "$2" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$3" -x c++ - ||
    { echo "installed $1 does not compile on its own"; exit 255; }' sh {} "$cxx" "$installed_include"
cmake -S "$example" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
cmake --build "$work/build"
"$work/build/host_integration"
# A width whose rows run past their pitch (641: 802 bytes of samples, rows
# 800 bytes apart).
"$work/build/host_integration" 641 4

# pkg-config sees only the installed tree's file, whatever the machine has.
export PKG_CONFIG_LIBDIR="$work/prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
package_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$work/prefix/lib/cmake/orvexV3/orvexV3ConfigVersion.cmake")
pc_version=$(pkg-config --modversion liborvexV3)
if [ -z "$package_version" ] || [ "$pc_version" != "$package_version" ]; then
  echo "liborvexV3.pc has version '$pc_version', the CMake package '$package_version'"
  exit 1
fi
libdir=$(pkg-config --variable=libdir liborvexV3)
if [ "$(cd "$libdir" && pwd -P)" != "$(cd "$work/prefix/lib" && pwd -P)" ]; then
  echo "liborvexV3.pc names $libdir, not the installed $work/prefix/lib"
  exit 1
fi
read -r -a pc_flags <<<"$(pkg-config --cflags --libs liborvexV3)"
"$cxx" -std=c++17 -Wall -Wextra -Werror "$example/main.cpp" "${pc_flags[@]}" -Wl,-rpath,"$libdir" \
  -o "$work/host_integration_pkg_config"
"$work/host_integration_pkg_config"
