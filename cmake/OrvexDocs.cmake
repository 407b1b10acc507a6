# The docs target: the HTML reference of the public headers, with the README
# as its main page and the guides as its pages, written to
# <build>/docs/html by Doxygen (Debian's doxygen; scripts/install-deps.sh
# installs it). It reads the public headers and fails on any warning, an
# undocumented declaration included; scripts/check-docs.sh runs it in CI.
find_program(ORVEX_DOXYGEN doxygen)
set(ORVEX_DOCS_DIR "${CMAKE_BINARY_DIR}/docs")
set(ORVEX_DOCS_INCLUDE_ROOT "${CMAKE_SOURCE_DIR}/include")
list(TRANSFORM ORVEX_PUBLIC_HEADERS PREPEND "${ORVEX_DOCS_INCLUDE_ROOT}/orvex/" OUTPUT_VARIABLE docs_headers)
# The pages: the README first (the main page), then what it links to.
set(ORVEX_DOCS_MAIN_PAGE "${CMAKE_SOURCE_DIR}/README.md")
set(docs_pages
    README.md
    docs/integration.md
    docs/kernel-authors.md
    docs/architecture.md
    docs/target-builds.md
    docs/performance.md
    tests/README.md
    CHANGELOG.md)
list(TRANSFORM docs_pages PREPEND "${CMAKE_SOURCE_DIR}/")
set(ORVEX_DOCS_INPUT "")
foreach(h IN LISTS docs_pages docs_headers)
  string(APPEND ORVEX_DOCS_INPUT " \\\n                         \"${h}\"")
endforeach()
configure_file("${CMAKE_SOURCE_DIR}/cmake/Doxyfile.in" "${ORVEX_DOCS_DIR}/Doxyfile" @ONLY)
# Doxygen leaves the functions, macros and typedefs of a header without a
# file comment out, unwarned; run_doxygen.cmake checks that each has one.
list(JOIN docs_headers "\n" docs_list)
file(CONFIGURE OUTPUT "${ORVEX_DOCS_DIR}/headers.txt" CONTENT "${docs_list}\n")

if(ORVEX_DOXYGEN)
  add_custom_target(docs
    COMMAND "${CMAKE_COMMAND}" -DDOXYGEN=${ORVEX_DOXYGEN} -DDOCS_DIR=${ORVEX_DOCS_DIR}
            -P "${CMAKE_SOURCE_DIR}/cmake/run_doxygen.cmake"
    SOURCES ${docs_headers} ${docs_pages}
    COMMENT "Doxygen: the reference of include/orvex/ in ${ORVEX_DOCS_DIR}/html"
    VERBATIM)
else()
  add_custom_target(docs
    COMMAND "${CMAKE_COMMAND}" -E echo "docs: doxygen not found; run bash scripts/install-deps.sh, then configure again"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
endif()
