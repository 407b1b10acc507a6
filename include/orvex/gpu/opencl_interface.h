/// @file
/// Bring-up and tear-down of the process-wide GPU runtime. Not thread-safe:
/// Session::Process calls these one frame at a time, and a raw2x object
/// uses GetOpenCL() during its call.
#ifndef ORVEX_OPENCL_INTERFACE_H
#define ORVEX_OPENCL_INTERFACE_H

#include <string>

#include "orvex/gpu/OpenCL.h"

/// Builds a complete runtime and installs it. A runtime still installed is
/// destroyed once the new one is complete; on failure the installed runtime
/// (if any) stays as it was.
/// @param memAllocator the host's allocator record, copied by the runtime's
///        allocator; required.
/// @param binPath the program file, a ".cl" source or a ".bin" binary.
/// @param confPath the tuned work-size file; one that cannot be read is a
///        warning, not a failure.
/// @return true when the new runtime is installed; false (the failed step
///         logged) otherwise.
ORVEX_EXPORT bool InitOpencl(nxa_algo_mem_allocator_t *memAllocator, const std::string &binPath,
                             const std::string &confPath);
/// The installed runtime, owned by the library (DestroyOpencl destroys
/// it), or null.
ORVEX_EXPORT VXC::OpenCL *GetOpenCL();
/// Destroys the installed runtime, if any.
ORVEX_EXPORT void DestroyOpencl();

#endif
