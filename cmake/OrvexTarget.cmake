# Sanitizer builds pass ORVEX_SANITIZE=address,undefined or thread.
set(ORVEX_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined or thread)")
if(ORVEX_SANITIZE)
  add_compile_options(-fsanitize=${ORVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  if(ORVEX_SANITIZE MATCHES "undefined")
    # The vptr check needs the type info of every polymorphic class a test
    # touches, and the library keeps those hidden unless they are exported.
    add_compile_options(-fno-sanitize=vptr)
  endif()
  add_link_options(-fsanitize=${ORVEX_SANITIZE})
endif()

# Compile and link settings shared by every target of our own: warnings as
# errors, and the hardening of a library loaded into the camera service.
# Position-independent code everywhere (no text relocations); a stack
# protector on every function with an array or an address-taken local;
# fortified calls where the C library checks them; immediate binding, so
# that the whole relocation table is read-only after loading; a stack that
# is never executable; and on 64-bit Arm, return addresses signed (PAC) and
# indirect branch targets marked (BTI).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(ORVEX_HARDENING_COMPILE -fstack-protector-strong)
# glibc fortifies only optimised code (it warns otherwise), and the
# sanitizers intercept the same routines with checks of their own. The C
# libraries without fortified headers (musl) ignore the definition.
if(NOT ORVEX_SANITIZE)
  list(APPEND ORVEX_HARDENING_COMPILE
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-mbranch-protection=standard ORVEX_HAVE_BRANCH_PROTECTION)
  if(ORVEX_HAVE_BRANCH_PROTECTION)
    list(APPEND ORVEX_HARDENING_COMPILE -mbranch-protection=standard)
  endif()
endif()
set(ORVEX_HARDENING_LINK LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)

function(orvex_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror ${ORVEX_HARDENING_COMPILE})
  target_link_options(${target} PRIVATE ${ORVEX_HARDENING_LINK})
endfunction()
