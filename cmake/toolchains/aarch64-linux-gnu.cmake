# 64-bit Arm Linux with Debian's cross toolchain (g++-aarch64-linux-gnu).
# The sysroot is the one the cross packages install; programs built with it
# run on this machine under qemu-aarch64 -L <sysroot>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ORVEX_CROSS_TRIPLE aarch64-linux-gnu)
set(ORVEX_CROSS_SYSROOT "/usr/${ORVEX_CROSS_TRIPLE}" CACHE PATH "Libraries of the cross toolchain")

# GCC by default; clang works too when given with
# -DCMAKE_<LANG>_COMPILER=clang -DCMAKE_<LANG>_COMPILER_TARGET=aarch64-linux-gnu.
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${ORVEX_CROSS_TRIPLE}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${ORVEX_CROSS_TRIPLE}-g++)
endif()

# Headers and libraries come from the cross sysroot only; programs (code
# generators, scripts) from the build machine.
set(CMAKE_FIND_ROOT_PATH "${ORVEX_CROSS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
