# Runs Doxygen on DOCS_DIR/Doxyfile into a fresh DOCS_DIR/html, and fails
# with the warnings listed when there is any: Doxygen's own failure status
# (WARN_AS_ERROR) is kept, and a warning line in its log fails the run too,
# as does a header of DOCS_DIR/headers.txt without a file comment (Doxygen
# would skip its functions, macros and typedefs without a word).
file(REMOVE_RECURSE "${DOCS_DIR}/html")
file(REMOVE "${DOCS_DIR}/warnings.log")
execute_process(COMMAND "${DOXYGEN}" "${DOCS_DIR}/Doxyfile" RESULT_VARIABLE status)
set(warnings "")
if(EXISTS "${DOCS_DIR}/warnings.log")
  file(STRINGS "${DOCS_DIR}/warnings.log" warnings REGEX ": (warning|error): ")
endif()
file(STRINGS "${DOCS_DIR}/headers.txt" headers)
foreach(h IN LISTS headers)
  file(STRINGS "${h}" file_comment REGEX "@file")
  if(NOT file_comment)
    list(APPEND warnings "${h}:1: warning: no @file comment: its global declarations are not checked")
  endif()
endforeach()
list(LENGTH warnings count)
if(count GREATER 0)
  list(JOIN warnings "\n" text)
  message("${text}")
  message(FATAL_ERROR "docs: ${count} Doxygen warnings in the public headers")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "docs: doxygen failed (${status}); see ${DOCS_DIR}/warnings.log")
endif()
message(STATUS "docs: no Doxygen warnings; ${DOCS_DIR}/html/index.html")
