# orvex_runtime_copy(<name> [VENDOR_LIB_DIR <dir>] [CL_ASSET_DIR <dir>])
#
# A static library with the whole of liborvexV3 in it, for tests that need
# the fixed directories to point at their own fixtures (a fake OpenCL
# driver, another asset directory). The sources that read the fixed
# directories are compiled again with the given ones; every other object is
# the shipped library's own. Directories left out keep the build's values.
# A test links <name> instead of orvexV3 or orvexV3_internal.
function(orvex_runtime_copy name)
  cmake_parse_arguments(C "" "VENDOR_LIB_DIR;CL_ASSET_DIR" "" ${ARGN})
  if(NOT C_VENDOR_LIB_DIR)
    set(C_VENDOR_LIB_DIR "${ORVEX_VENDOR_LIB_DIR}")
  endif()
  if(NOT C_CL_ASSET_DIR)
    set(C_CL_ASSET_DIR "${ORVEX_CL_ASSET_DIR}")
  endif()

  # The sources that name a fixed directory, and a pattern matching their
  # objects in the shipped object library.
  get_target_property(sources orvex_objs SOURCES)
  get_target_property(source_dir orvex_objs SOURCE_DIR)
  set(path_sources "")
  set(path_objects "")
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE abs)
    file(STRINGS "${abs}" uses REGEX "ORVEX_(VENDOR_LIB|CL_ASSET)_DIR")
    if(uses)
      list(APPEND path_sources "${abs}")
      cmake_path(RELATIVE_PATH abs BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE rel)
      string(REGEX REPLACE "([][.+*?^$()|\\\\])" "\\\\\\1" rel "${rel}")
      list(APPEND path_objects "/${rel}\\.o$")
    endif()
  endforeach()
  list(JOIN path_objects "|" exclude)

  add_library(${name}_paths OBJECT ${path_sources})
  orvex_strict(${name}_paths)
  set_target_properties(${name}_paths PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name}_paths PRIVATE
    ORVEX_VENDOR_LIB_DIR="${C_VENDOR_LIB_DIR}"
    ORVEX_CL_ASSET_DIR="${C_CL_ASSET_DIR}")
  target_link_libraries(${name}_paths PRIVATE orvex_usage orvex_private)

  if(exclude)
    set(shared_objects "$<FILTER:$<TARGET_OBJECTS:orvex_objs>,EXCLUDE,${exclude}>")
  else()
    set(shared_objects "$<TARGET_OBJECTS:orvex_objs>")
  endif()
  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_paths> ${shared_objects})
  target_link_libraries(${name} PUBLIC orvex_usage orvex_private)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()
