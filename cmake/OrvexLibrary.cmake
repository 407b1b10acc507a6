# What every consumer of the library needs: the public include tree
# (included as "orvex/<name>.h") and the platform links.
add_library(orvex_usage INTERFACE)
target_include_directories(orvex_usage INTERFACE "${CMAKE_SOURCE_DIR}/include")

# The public include tree, grouped by who includes it (README, "Layout"):
# host/ what a camera host compiles against, gpu/ the GPU runtime a kernel
# author drives, util/ what either may use. orvex_visibility.h, the export
# marker all three share, stays at the top. Each grouped header used to sit
# at include/orvex/<name>.h, which now forwards to it in one line, so those
# includes keep compiling. Every header must compile on its own
# (tests/public_headers), the C ones also as C; all of them are installed.
set(ORVEX_HOST_HEADERS
  frame_records.h nxa_mem_allocator.h orvex_interface.h orvex_results.h raw2x_client.h raw2x_param.h session.h)
set(ORVEX_GPU_HEADERS
  allocator.h cl_api.h cl_handle.h dynamic_library.h NxAllocator.h OpenCL.h opencl_interface.h opencl_loader.h
  string_ext.h zel_libloader.h)
set(ORVEX_UTIL_HEADERS
  chrono.h log_printer.h log_printer_factory.h logger.h NXMat.h nxguardc.h nxguardc_input.h ohos_log_printer.h
  ostra_malloc.h ostream_log_printer.h packed_raw.h property.h string_format.h timing_log_printer.h)
set(ORVEX_C_HEADERS nxa_mem_allocator.h nxguardc.h nxguardc_input.h orvex_results.h)

# Paths below include/orvex/: the grouped headers with the shared marker,
# the forwarders at the old paths, and the C headers among both.
set(ORVEX_PUBLIC_HEADERS orvex_visibility.h)
set(ORVEX_FORWARDING_HEADERS "")
set(ORVEX_PUBLIC_C_HEADERS orvex_visibility.h)
foreach(group IN ITEMS host gpu util)
  string(TOUPPER "${group}" upper)
  foreach(h IN LISTS ORVEX_${upper}_HEADERS)
    list(APPEND ORVEX_PUBLIC_HEADERS "${group}/${h}")
    list(APPEND ORVEX_FORWARDING_HEADERS "${h}")
    if(h IN_LIST ORVEX_C_HEADERS)
      list(APPEND ORVEX_PUBLIC_C_HEADERS "${group}/${h}" "${h}")
    endif()
  endforeach()
endforeach()

# The private headers: the library's own sources and the white-box tests
# that link the static archive.
add_library(orvex_private INTERFACE)
target_include_directories(orvex_private INTERFACE
  "${CMAKE_SOURCE_DIR}/common/src"
  "${CMAKE_SOURCE_DIR}/src")

# The library's objects feed both the shipped shared library and a static
# archive that white-box tests link instead of it (never both at once).
# Their sources are listed by subsystem in src/, common/ and bounded/:
# orvex_objs holds all but the one source that sees the fixed device
# directories, orvex_device_paths that one, which a runtime copy
# (cmake/OrvexRuntimeCopy.cmake) compiles again with other directories.
add_library(orvex_objs OBJECT)
add_library(orvex_device_paths OBJECT)
add_subdirectory(src)
add_subdirectory(common)
add_subdirectory(bounded)
foreach(objects IN ITEMS orvex_objs orvex_device_paths)
  orvex_strict(${objects})
  set_target_properties(${objects} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endforeach()
target_compile_definitions(orvex_device_paths PRIVATE
  ORVEX_VENDOR_LIB_DIR="${ORVEX_VENDOR_LIB_DIR}"
  ORVEX_CL_ASSET_DIR="${ORVEX_CL_ASSET_DIR}")
set(ORVEX_PLATFORM_LIBS hilog_ndk)
foreach(lib IN ITEMS ffrt orvex_proto)
  if(TARGET ${lib})
    list(APPEND ORVEX_PLATFORM_LIBS ${lib})
  endif()
endforeach()
find_package(Threads REQUIRED)
target_link_libraries(orvex_usage INTERFACE ${ORVEX_PLATFORM_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
target_link_libraries(orvex_objs PRIVATE orvex_usage orvex_private)
target_link_libraries(orvex_device_paths PRIVATE orvex_private)

# Everything not in the export lists stays local.
include(cmake/OrvexExports.cmake)

add_library(orvexV3 SHARED $<TARGET_OBJECTS:orvex_objs> $<TARGET_OBJECTS:orvex_device_paths>)
orvex_strict(orvexV3)
# The objects the library is linked from, one a line, for
# scripts/check-hardening.sh.
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/orvexV3-objects.txt"
  CONTENT "$<JOIN:$<TARGET_PROPERTY:orvexV3,SOURCES>,\n>\n")
target_link_libraries(orvexV3 PUBLIC orvex_usage)
# Sanitizer runtimes come with the executable, so only plain builds can insist
# that the library resolves everything it uses.
if(NOT ORVEX_SANITIZE)
  target_link_options(orvexV3 PRIVATE LINKER:-z,defs)
endif()
set_target_properties(orvexV3 PROPERTIES LINKER_LANGUAGE CXX)

add_library(orvexV3_internal STATIC $<TARGET_OBJECTS:orvex_objs> $<TARGET_OBJECTS:orvex_device_paths>)
target_link_libraries(orvexV3_internal PUBLIC orvex_usage orvex_private)
orvex_export_listed(orvexV3 orvexV3_internal)
include(cmake/OrvexRuntimeCopy.cmake)
