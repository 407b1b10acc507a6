# cmake --install: the library, its public headers, a package
# configuration, so that a host project can write
#     find_package(orvexV3 REQUIRED)
#     target_link_libraries(host PRIVATE orvexV3::orvexV3)
# and a pkg-config file of the same version (liborvexV3.pc) for the others.
# Builds with the stand-ins also install them beside the library (the device
# has its own): the platform libraries liborvexV3.so needs, which it finds
# through its run path, and the message library header session.h includes.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS orvexV3 LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
# The headers in their folders.
foreach(h IN LISTS ORVEX_PUBLIC_HEADERS)
  get_filename_component(dir "orvex/${h}" DIRECTORY)
  install(FILES "${CMAKE_SOURCE_DIR}/include/orvex/${h}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${dir}")
endforeach()

if(ORVEX_BUILD_STANDINS AND NOT CMAKE_CROSSCOMPILING)
  set(standins "")
  foreach(lib IN ITEMS hilog_ndk hitrace_ndk orvex_proto ffrt)
    if(TARGET ${lib})
      list(APPEND standins ${lib})
    endif()
  endforeach()
  install(TARGETS ${standins} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/platform/proto/include/orvex_proto"
          DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
  set_target_properties(orvexV3 PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

set(ORVEX_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/orvexV3")
configure_package_config_file("${CMAKE_SOURCE_DIR}/cmake/orvexV3Config.cmake.in"
  "${CMAKE_BINARY_DIR}/package/orvexV3Config.cmake"
  INSTALL_DESTINATION "${ORVEX_PACKAGE_DIR}"
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/package/orvexV3ConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/package/orvexV3Config.cmake"
              "${CMAKE_BINARY_DIR}/package/orvexV3ConfigVersion.cmake"
        DESTINATION "${ORVEX_PACKAGE_DIR}")

# Paths relative to the .pc file's own folder, so that the installed tree
# can move as the CMake package can; absolute ones where a directory was
# given absolute.
set(ORVEX_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ORVEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ORVEX_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ORVEX_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH pc_to_prefix "/${ORVEX_PC_DIR}" "/")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(ORVEX_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(ORVEX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ORVEX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file("${CMAKE_SOURCE_DIR}/cmake/liborvexV3.pc.in" "${CMAKE_BINARY_DIR}/package/liborvexV3.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/package/liborvexV3.pc" DESTINATION "${ORVEX_PC_DIR}")
