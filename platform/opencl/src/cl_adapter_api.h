// OpenCL declarations the adapter defines its entry points against.
#ifndef ORVEX_CL_ADAPTER_API_H
#define ORVEX_CL_ADAPTER_API_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 300
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>

#endif
