// Bring-up and tear-down of the process-wide GPU runtime.
#ifndef ORVEX_OPENCL_INTERFACE_H
#define ORVEX_OPENCL_INTERFACE_H

#include <string>

#include "orvex/gpu/OpenCL.h"

// Builds a complete runtime from the program file binPath (".cl" or ".bin")
// and the tuned work-size file confPath, and installs it. A runtime still
// installed is destroyed once the new one is complete; on failure the
// installed runtime (if any) stays as it was.
ORVEX_EXPORT bool InitOpencl(nxa_algo_mem_allocator_t *memAllocator, const std::string &binPath,
                             const std::string &confPath);
// The installed runtime, or null.
ORVEX_EXPORT VXC::OpenCL *GetOpenCL();
// Destroys the installed runtime, if any.
ORVEX_EXPORT void DestroyOpencl();

#endif
