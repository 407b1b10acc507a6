# orvex_untraced_copy(<name>)
#
# A shared library with the whole of liborvexV3 built again from the same
# sources with every trace call compiled out (ORVEX_TRACE_OFF), for the
# benchmark that measures what the calls cost while no trace is taken. It
# exports what liborvexV3.so exports (the same version script) and is named
# lib<name>.so, so that a program can open both side by side.
function(orvex_untraced_copy name)
  set(sources "")
  foreach(objects IN ITEMS orvex_objs orvex_device_paths)
    get_target_property(list ${objects} SOURCES)
    get_target_property(dir ${objects} SOURCE_DIR)
    list(TRANSFORM list PREPEND "${dir}/" REGEX "^[^/]")
    list(APPEND sources ${list})
  endforeach()
  add_library(${name} SHARED ${sources})
  # Compiled as the library's objects are, but for the trace calls.
  foreach(property IN ITEMS COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES
                            CXX_VISIBILITY_PRESET C_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    get_target_property(value orvex_objs ${property})
    if(value)
      set_property(TARGET ${name} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_compile_definitions(${name} PRIVATE
    ORVEX_TRACE_OFF
    ORVEX_VENDOR_LIB_DIR="${ORVEX_VENDOR_LIB_DIR}"
    ORVEX_CL_ASSET_DIR="${ORVEX_CL_ASSET_DIR}")
  target_link_libraries(${name} PUBLIC orvex_usage)
  set(map "${CMAKE_BINARY_DIR}/orvexV3.map")
  add_dependencies(${name} orvexV3_version_script)
  target_link_options(${name} PRIVATE "-Wl,--version-script=${map}" -Wl,--no-undefined)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${map}")
endfunction()
