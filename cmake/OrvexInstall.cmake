# cmake --install: the library, its public headers and a package
# configuration, so that a host project can write
#     find_package(orvexV3 REQUIRED)
#     target_link_libraries(host PRIVATE orvexV3::orvexV3)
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
