// The OpenCL API level the GPU runtime is written against, and the export
// marker of its classes. Every GPU runtime header includes the OpenCL
// declarations through this one.
#ifndef ORVEX_CL_API_H
#define ORVEX_CL_API_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 200
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include "orvex/orvex_visibility.h"

// The host's memory records (full definitions in the host memory header).
typedef struct nxa_ibuf nxa_ibuf;
typedef struct nxa_algo_mem_allocator_t nxa_algo_mem_allocator_t;

#endif
