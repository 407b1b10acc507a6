# The exported names: one list per subsystem in cmake/exports/<name>.list,
# each name written once as `nm -D -C` prints it on x86-64, except that the
# va_list parameter is spelled `va_list` (the two ABIs spell it differently).
# The version script and the export test (tests/exports) both read these
# lists. In the script, a name without parameters or spaces is a C-level
# symbol; a C++ name is matched exactly, or, when it takes a va_list, by its
# qualified name followed by anything.
set(ORVEX_EXPORT_LISTS core log packed_raw bounded bounded_strscan nxmat gpu gpumem client)

set(ORVEX_EXPORT_LIST_FILES "")
foreach(name IN LISTS ORVEX_EXPORT_LISTS)
  list(APPEND ORVEX_EXPORT_LIST_FILES "${CMAKE_SOURCE_DIR}/cmake/exports/${name}.list")
endforeach()
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEX_EXPORT_LIST_FILES})

# Writes the version script for the lists to `out`.
function(orvex_write_version_script out)
  set(c_names "")
  set(cxx_names "")
  foreach(f IN LISTS ORVEX_EXPORT_LIST_FILES)
    file(STRINGS "${f}" lines REGEX "^[^#]")
    foreach(l IN LISTS lines)
      if(l MATCHES "va_list")
        string(REGEX REPLACE "\\(.*" "" qualified "${l}")
        if(NOT qualified MATCHES "^[A-Za-z_][A-Za-z0-9_:]*$")
          message(FATAL_ERROR "${f}: cannot export '${l}' by its qualified name")
        endif()
        list(APPEND cxx_names "${qualified}*")
      elseif(l MATCHES "[( ]")
        list(APPEND cxx_names "\"${l}\"")
      else()
        list(APPEND c_names "${l}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES cxx_names)
  set(map "{\n  global:\n")
  foreach(n IN LISTS c_names)
    string(APPEND map "    ${n};\n")
  endforeach()
  if(cxx_names)
    string(APPEND map "    extern \"C++\" {\n")
    foreach(n IN LISTS cxx_names)
      string(APPEND map "      ${n};\n")
    endforeach()
    string(APPEND map "    };\n")
  endif()
  string(APPEND map "  local: *;\n};\n")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${map}")
endfunction()
