# The exported names: one list per subsystem in cmake/exports/<name>.list,
# each name written once as `nm -D -C` prints it, in a form no standard
# library's spelling shows through: `std::string` and `std::ostream` for the
# string and stream types, no inline namespace (std::__cxx11, std::__1), no
# ABI tag, `va_list` for the va_list parameter (cmake/exports/names.sed turns
# a demangled name into that form). The version script is made from the
# lists and the library's objects when the library is linked; the export
# check (tests/build_and_exports) runs after each link and as a test.
set(ORVEX_EXPORT_LISTS core log packed_raw bounded bounded_strscan nxmat gpu gpumem client)

set(ORVEX_EXPORT_LIST_FILES "")
foreach(name IN LISTS ORVEX_EXPORT_LISTS)
  list(APPEND ORVEX_EXPORT_LIST_FILES "${CMAKE_SOURCE_DIR}/cmake/exports/${name}.list")
endforeach()
set(ORVEX_EXPORT_NAMES_SED "${CMAKE_SOURCE_DIR}/cmake/exports/names.sed")
set(ORVEX_EXPORT_CHECK "${CMAKE_SOURCE_DIR}/tests/build_and_exports/check_exports.sh")

# Links `library` with a version script that exports exactly the listed
# names, matched against the symbols of `archive` (the same objects as a
# static archive), and checks its exports after each link.
function(orvex_export_listed library archive)
  set(map "${CMAKE_BINARY_DIR}/${library}.map")
  set(script "${CMAKE_SOURCE_DIR}/cmake/exports/version_script.sh")
  add_custom_command(OUTPUT "${map}"
    COMMAND bash "${script}" "${CMAKE_NM}" "$<TARGET_FILE:${archive}>" "${map}" ${ORVEX_EXPORT_LIST_FILES}
    DEPENDS ${archive} "${script}" "${ORVEX_EXPORT_NAMES_SED}" ${ORVEX_EXPORT_LIST_FILES}
    COMMENT "Matching the export lists against the objects of ${library}"
    VERBATIM)
  add_custom_target(${library}_version_script DEPENDS "${map}")
  add_dependencies(${library} ${library}_version_script)
  target_link_options(${library} PRIVATE "-Wl,--version-script=${map}")
  set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS "${map}")
  add_custom_command(TARGET ${library} POST_BUILD
    COMMAND bash "${ORVEX_EXPORT_CHECK}" "$<TARGET_FILE:${library}>" "${CMAKE_NM}" ${ORVEX_EXPORT_LIST_FILES}
    VERBATIM)
endfunction()
