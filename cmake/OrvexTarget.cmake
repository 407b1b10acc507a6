# Compile settings shared by every target of our own.
function(orvex_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Sanitizer builds pass ORVEX_SANITIZE=address,undefined or thread.
set(ORVEX_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined or thread)")
if(ORVEX_SANITIZE)
  add_compile_options(-fsanitize=${ORVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ORVEX_SANITIZE})
endif()
