# The GNU aarch64 toolchain, with the folder of arm64 OpenCL, libpng and zlib
# headers and link libraries that scripts/aarch64-opencl-root.sh prepares
# (<ORVEX_AARCH64_OPENCL_ROOT>/dev): find_package looks there as well as in
# the cross toolchain's own sysroot, and nothing else of the arm64 packages
# comes onto the include or link path.
include("${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake")

if(DEFINED ORVEX_AARCH64_OPENCL_ROOT)
  if(NOT EXISTS "${ORVEX_AARCH64_OPENCL_ROOT}/dev/usr/include/CL/cl.h")
    message(FATAL_ERROR "${ORVEX_AARCH64_OPENCL_ROOT} holds no arm64 OpenCL folder: "
      "run scripts/aarch64-opencl-root.sh ${ORVEX_AARCH64_OPENCL_ROOT} first")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${ORVEX_AARCH64_OPENCL_ROOT}/dev")
endif()
