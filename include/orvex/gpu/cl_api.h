/// @file
/// The OpenCL API level the GPU runtime is written against, and the export
/// marker of its classes. Every GPU runtime header includes the OpenCL
/// declarations through this one.
#ifndef ORVEX_CL_API_H
#define ORVEX_CL_API_H

#ifndef CL_TARGET_OPENCL_VERSION
/// OpenCL 2.0, unless the includer chose a level first.
#define CL_TARGET_OPENCL_VERSION 200
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include "orvex/orvex_visibility.h"

/// The host's buffer handle, defined in orvex/host/nxa_mem_allocator.h.
typedef struct nxa_ibuf nxa_ibuf;
/// The host's allocator record, defined in orvex/host/nxa_mem_allocator.h.
typedef struct nxa_algo_mem_allocator_t nxa_algo_mem_allocator_t;

#endif
