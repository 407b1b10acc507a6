# 64-bit Arm Linux with clang, musl and LLVM's libc++: the runtime family of
# the devices, from Zig 0.11.0's bundled toolchain (clang 16, musl 1.2.4,
# libc++ 16). scripts/cross-musl.sh fetches it and passes ORVEX_ZIG, the
# path of the zig executable. The compilers are small wrappers around
# `zig cc`/`zig c++ -target aarch64-linux-musl`, `zig ar` and `zig ranlib`,
# written beside zig. Programs built with it run under
# qemu-aarch64 -L <folder with musl's loader>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ORVEX_ZIG "$ENV{ORVEX_ZIG}" CACHE FILEPATH "The zig executable (0.11.0) whose clang, musl and libc++ build for the device")
if(NOT ORVEX_ZIG AND DEFINED ENV{ORVEX_ZIG})
  set_property(CACHE ORVEX_ZIG PROPERTY VALUE "$ENV{ORVEX_ZIG}")
endif()
if(NOT EXISTS "${ORVEX_ZIG}")
  message(FATAL_ERROR "ORVEX_ZIG ('${ORVEX_ZIG}') names no zig executable: run scripts/cross-musl.sh, or set it")
endif()
# Try-compiles read the toolchain file again in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEX_ZIG)

set(ORVEX_ZIG_TARGET aarch64-linux-musl)
get_filename_component(zig_dir "${ORVEX_ZIG}" DIRECTORY)
set(wrapper_dir "${zig_dir}/orvex-${ORVEX_ZIG_TARGET}")

function(orvex_write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

# zig links libc++ (with libc++abi and libunwind) statically into every
# program and shared library, and a shared library exports every libc++ name
# it took in. Several such libraries in one process then bind each other's
# copies half-way (one copy's iostream or locale objects initialised by
# another's code), and programs crash before main. A shared library linked
# without a version script of its own (the stand-ins) therefore gets this
# one, which keeps the C++ runtime's names local. The library and the test
# fixtures have their own scripts, which export only their names already.
set(hide_runtime_map "${wrapper_dir}/local-cxx-runtime.map")
orvex_write_if_changed("${hide_runtime_map}" "{
  local:
    _ZNSt*; _ZNKSt*; _ZSt*; _ZGVNSt*; _ZGVZNSt*;
    _ZTVNSt*; _ZTVSt*; _ZTINSt*; _ZTISt*; _ZTSNSt*; _ZTSSt*; _ZTTNSt*;
    _Znw*; _Zna*; _Zdl*; _Zda*;
    _ZN10__cxxabiv1*; _ZTIN10__cxxabiv1*; _ZTVN10__cxxabiv1*; _ZTSN10__cxxabiv1*;
    _ZTI?; _ZTID?; _ZTIP*; _ZTS?; _ZTSD?; _ZTSP*;
    __cxa_*; __gxx_personality_*; __dynamic_cast; _Unwind_*; __unw_*;
};
")

# zig keeps what it builds for the target (libc++, musl's start files) in its
# global cache; this one sits beside zig, so every build of the tree shares it.
function(orvex_zig_wrapper name command)
  set(text "#!/bin/sh\n: \"\${ZIG_GLOBAL_CACHE_DIR:=${zig_dir}/cache}\"\nexport ZIG_GLOBAL_CACHE_DIR\n")
  if(name MATCHES "^c")
    string(APPEND text "shared=no\nfor a in \"\$@\"; do\n  case \"\$a\" in\n    -shared) [ \$shared = no ] && shared=yes ;;\n    *--version-script*) shared=own ;;\n  esac\ndone\n")
    string(APPEND text "[ \$shared = yes ] && set -- \"\$@\" -Wl,--version-script=${hide_runtime_map}\n")
  endif()
  string(APPEND text "exec \"${ORVEX_ZIG}\" ${command} \"\$@\"\n")
  set(path "${wrapper_dir}/${name}")
  orvex_write_if_changed("${path}" "${text}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
orvex_zig_wrapper(cc "cc -target ${ORVEX_ZIG_TARGET}")
orvex_zig_wrapper(c++ "c++ -target ${ORVEX_ZIG_TARGET}")
orvex_zig_wrapper(ar "ar")
orvex_zig_wrapper(ranlib "ranlib")

set(CMAKE_C_COMPILER "${wrapper_dir}/cc")
set(CMAKE_CXX_COMPILER "${wrapper_dir}/c++")
set(CMAKE_AR "${wrapper_dir}/ar" CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB "${wrapper_dir}/ranlib" CACHE FILEPATH "Archive indexer")
# zig has no nm; the export lists are matched with GNU nm's demangler on
# every build, which reads AArch64 objects as well.
find_program(CMAKE_NM NAMES aarch64-linux-gnu-nm nm REQUIRED)

# The Khronos OpenCL headers of the build machine, on an include path of their
# own: all of /usr/include would put glibc's headers before musl's.
set(khronos_dir "${wrapper_dir}/khronos-include")
if(NOT EXISTS "${khronos_dir}/CL")
  file(MAKE_DIRECTORY "${khronos_dir}")
  file(CREATE_LINK /usr/include/CL "${khronos_dir}/CL" SYMBOLIC)
endif()

# -fno-sanitize=undefined: zig cc turns on UndefinedBehaviorSanitizer in trap
# mode for every compile without optimisation (try-compiles, Debug builds);
# the device's compiler does not, and a trap would end a program with SIGILL
# where the sanitizer builds of this tree report the place instead.
set(CMAKE_C_FLAGS_INIT "-isystem ${khronos_dir} -fno-sanitize=undefined")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${khronos_dir} -fno-sanitize=undefined")
# -z stack-size=0: zig's linker writes a 16 MiB stack size into the programs'
# PT_GNU_STACK header, and musl takes that size (up to 8 MiB) as the default
# for new threads instead of its own 128 KiB. A host program built by the
# device's toolchain has none; so neither do ours, and the library's threads
# run on musl's real default.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,stack-size=0")

# Headers and libraries come from zig's bundled musl and libc++ only;
# programs (code generators, scripts) from the build machine.
set(CMAKE_FIND_ROOT_PATH "${wrapper_dir}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
