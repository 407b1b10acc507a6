# orvex_runtime_copy(<name> [VENDOR_LIB_DIR <dir>] [CL_ASSET_DIR <dir>])
#
# A static library with the whole of liborvexV3 in it, for tests that need
# the fixed directories to point at their own fixtures (a fake OpenCL
# driver, another asset directory). The one source that holds the fixed
# directories (the sources of orvex_device_paths) is compiled again with the
# given ones; every other object is the shipped library's own. Directories
# left out keep the build's values. A test links <name> instead of orvexV3
# or orvexV3_internal.
function(orvex_runtime_copy name)
  cmake_parse_arguments(C "" "VENDOR_LIB_DIR;CL_ASSET_DIR" "" ${ARGN})
  if(NOT C_VENDOR_LIB_DIR)
    set(C_VENDOR_LIB_DIR "${ORVEX_VENDOR_LIB_DIR}")
  endif()
  if(NOT C_CL_ASSET_DIR)
    set(C_CL_ASSET_DIR "${ORVEX_CL_ASSET_DIR}")
  endif()

  get_target_property(sources orvex_device_paths SOURCES)
  get_target_property(source_dir orvex_device_paths SOURCE_DIR)
  list(TRANSFORM sources PREPEND "${source_dir}/" REGEX "^[^/]")

  add_library(${name}_paths OBJECT ${sources})
  orvex_strict(${name}_paths)
  set_target_properties(${name}_paths PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name}_paths PRIVATE
    ORVEX_VENDOR_LIB_DIR="${C_VENDOR_LIB_DIR}"
    ORVEX_CL_ASSET_DIR="${C_CL_ASSET_DIR}")
  target_link_libraries(${name}_paths PRIVATE orvex_private)

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_paths> $<TARGET_OBJECTS:orvex_objs>)
  target_link_libraries(${name} PUBLIC orvex_usage orvex_private)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()
