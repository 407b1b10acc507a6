# What every consumer of the library needs: the public include tree
# (included as "orvex/<name>.h") and the platform links.
add_library(orvex_usage INTERFACE)
target_include_directories(orvex_usage INTERFACE "${CMAKE_SOURCE_DIR}/include")

# The public include tree, grouped by who includes it (README, "Layout"):
# host/ what a camera host compiles against, gpu/ the GPU runtime a kernel
# author drives, util/ what either may use. orvex_visibility.h, the export
# marker all three share, stays at the top. Every header must compile on its
# own (tests/build_and_exports), the C ones also as C; all of them are
# installed.
set(ORVEX_HOST_HEADERS
  frame_records.h nxa_mem_allocator.h orvex_interface.h orvex_results.h raw2x_client.h raw2x_param.h session.h)
set(ORVEX_GPU_HEADERS
  allocator.h cl_api.h cl_handle.h dynamic_library.h NxAllocator.h OpenCL.h opencl_interface.h opencl_loader.h
  string_ext.h zel_libloader.h)
set(ORVEX_UTIL_HEADERS
  chrono.h log_printer.h log_printer_factory.h logger.h NXMat.h nxguardc.h nxguardc_input.h ohos_log_printer.h
  ostra_malloc.h ostream_log_printer.h packed_raw.h property.h string_format.h timing_log_printer.h)
set(ORVEX_C_HEADERS nxa_mem_allocator.h nxguardc.h nxguardc_input.h orvex_results.h)

# Paths below include/orvex/: the grouped headers with the shared marker, and
# the C headers among them.
set(ORVEX_PUBLIC_HEADERS orvex_visibility.h)
set(ORVEX_PUBLIC_C_HEADERS orvex_visibility.h)
foreach(group IN ITEMS host gpu util)
  string(TOUPPER "${group}" upper)
  foreach(h IN LISTS ORVEX_${upper}_HEADERS)
    list(APPEND ORVEX_PUBLIC_HEADERS "${group}/${h}")
    if(h IN_LIST ORVEX_C_HEADERS)
      list(APPEND ORVEX_PUBLIC_C_HEADERS "${group}/${h}")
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
# The file name in a message's prefix is its unit's: the name it has always
# been printed with, where a unit's code is cut into several files. The one
# table of those units; every other source prints its own name.
function(orvex_log_unit unit)
  list(TRANSFORM ARGN PREPEND "${CMAKE_SOURCE_DIR}/")
  set_source_files_properties(${ARGN} DIRECTORY "${CMAKE_SOURCE_DIR}"
    PROPERTIES COMPILE_DEFINITIONS "ORVEX_LOG_FILE=\"${unit}\"")
endfunction()
# The runtime object: device and programs, work-group sizes with the tuned
# table, dispatch, its memory objects, status texts.
orvex_log_unit(OpenCL.cpp
  common/src/gpu/device.cpp common/src/gpu/programs.cpp common/src/gpu/work_group.cpp
  common/src/gpu/opencl_dispatch.cpp common/src/gpu/memory_objects.cpp common/src/gpu/status_text.cpp)
# The bring-up with the tuned work-size file's reader.
orvex_log_unit(opencl_interface.cpp common/src/gpu/tuned_file.cpp)
# The RAW-to-YUV stage with its output copy and the frame's runtime and
# buffers, burst mode's among them.
orvex_log_unit(raw_2_yuv.cpp
  src/postprocess/image_copy.cpp src/frame/burst_cache.cpp src/frame/frame_buffers.cpp src/frame/frame_runtime.cpp)
# The session with its frame gate.
orvex_log_unit(session.cpp src/core/frame_gate.cpp)
# The unpacking with its row converters.
orvex_log_unit(packed_raw.cpp
  src/utils/packed_raw/unpack_portable.cpp src/utils/packed_raw/unpack_select.cpp
  src/utils/packed_raw/unpack_x86.cpp src/utils/packed_raw/unpack_neon.cpp)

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
# The trace macros (src/utils/common/orvex_trace.h) call the platform's trace
# library; built without them, the library does not link it.
if(ORVEX_TRACE)
  list(APPEND ORVEX_PLATFORM_LIBS hitrace_ndk)
else()
  target_compile_definitions(orvex_private INTERFACE ORVEX_TRACE_OFF)
endif()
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

# The OpenCL library is a load-time dependency, so that on the device the
# driver stays resident between frames instead of being loaded and unloaded
# with every bring-up. No entry point is called through this link: every one
# is taken from the driver opened by path (common/src/gpu/opencl_loader.cpp).
# The host links its ICD loader; a device build links the device's name,
# libOpenCL.so, through an empty stand-in of that name that is never
# installed (in the build tree the library's run path finds it, so its
# emulated tests load it in place of the device's).
if(CMAKE_CROSSCOMPILING)
  set(opencl_link_dir "${CMAKE_BINARY_DIR}/opencl-link")
  add_library(orvex_opencl_link SHARED cmake/opencl_link.c)
  set_target_properties(orvex_opencl_link PROPERTIES
    OUTPUT_NAME OpenCL
    LIBRARY_OUTPUT_DIRECTORY "${opencl_link_dir}")
  set(ORVEX_OPENCL_NEEDED "libOpenCL.so")
  # Named by -l rather than as a target: a target would have CMake give every
  # program linking the library an -rpath-link, which zig's linker refuses.
  add_dependencies(orvexV3 orvex_opencl_link)
  target_link_directories(orvexV3 PRIVATE "${opencl_link_dir}")
  set_property(TARGET orvexV3 APPEND PROPERTY BUILD_RPATH "${opencl_link_dir}")
  set(opencl_link -lOpenCL)
else()
  find_library(ORVEX_OPENCL_LIBRARY NAMES OpenCL REQUIRED)
  execute_process(COMMAND readelf -d "${ORVEX_OPENCL_LIBRARY}" OUTPUT_VARIABLE opencl_dynamic)
  string(REGEX MATCH "Library soname: \\[([^]]+)\\]" opencl_soname "${opencl_dynamic}")
  set(ORVEX_OPENCL_NEEDED "${CMAKE_MATCH_1}")
  set(opencl_link "${ORVEX_OPENCL_LIBRARY}")
endif()
# Kept although no symbol of it is used: Debian's GCC links --as-needed by
# default, which is restored after it (zig's linker refuses --push-state);
# exports.opencl_load_time_dependency checks the entry on every build.
target_link_libraries(orvexV3 PRIVATE -Wl,--no-as-needed ${opencl_link} -Wl,--as-needed)

add_library(orvexV3_internal STATIC $<TARGET_OBJECTS:orvex_objs> $<TARGET_OBJECTS:orvex_device_paths>)
target_link_libraries(orvexV3_internal PUBLIC orvex_usage orvex_private)
orvex_export_listed(orvexV3 orvexV3_internal)
include(cmake/OrvexRuntimeCopy.cmake)
