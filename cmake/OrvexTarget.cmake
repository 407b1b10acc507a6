# Compile settings shared by every target of our own.
function(orvex_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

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
