// The system's OpenCL implementation as the adapter reaches it: the ICD
// loader, opened privately on first use and kept open for the life of the
// process, with the entry points the adapter forwards to.
#ifndef ORVEX_CL_ADAPTER_SYSTEM_CL_H
#define ORVEX_CL_ADAPTER_SYSTEM_CL_H

#include "cl_adapter_api.h"

namespace orvex_cl_adapter {

// Every entry point taken from the system loader.
#define ORVEX_SYSTEM_CL_ENTRY_POINTS(X)         \
    X(clGetPlatformIDs)                         \
    X(clGetPlatformInfo)                        \
    X(clGetDeviceIDs)                           \
    X(clGetDeviceInfo)                          \
    X(clRetainDevice)                           \
    X(clReleaseDevice)                          \
    X(clCreateContext)                          \
    X(clGetContextInfo)                         \
    X(clRetainContext)                          \
    X(clReleaseContext)                         \
    X(clSetContextDestructorCallback)           \
    X(clCreateCommandQueueWithProperties)       \
    X(clGetCommandQueueInfo)                    \
    X(clRetainCommandQueue)                     \
    X(clReleaseCommandQueue)                    \
    X(clGetExtensionFunctionAddressForPlatform) \
    X(clCreateProgramWithSource)                \
    X(clCreateProgramWithBinary)                \
    X(clBuildProgram)                           \
    X(clGetProgramInfo)                         \
    X(clGetProgramBuildInfo)                    \
    X(clRetainProgram)                          \
    X(clReleaseProgram)                         \
    X(clCreateKernelsInProgram)                 \
    X(clCreateKernel)                           \
    X(clGetKernelInfo)                          \
    X(clGetKernelWorkGroupInfo)                 \
    X(clSetKernelArg)                           \
    X(clRetainKernel)                           \
    X(clReleaseKernel)                          \
    X(clCreateBuffer)                           \
    X(clCreateSubBuffer)                        \
    X(clCreateImage)                            \
    X(clGetMemObjectInfo)                       \
    X(clSetMemObjectDestructorCallback)         \
    X(clRetainMemObject)                        \
    X(clReleaseMemObject)                       \
    X(clEnqueueNDRangeKernel)                   \
    X(clEnqueueReadBuffer)                      \
    X(clEnqueueWriteBuffer)                     \
    X(clEnqueueMapBuffer)                       \
    X(clEnqueueUnmapMemObject)                  \
    X(clFlush)                                  \
    X(clFinish)                                 \
    X(clWaitForEvents)                          \
    X(clGetEventInfo)                           \
    X(clGetEventProfilingInfo)                  \
    X(clRetainEvent)                            \
    X(clReleaseEvent)

struct SystemCl {
#define ORVEX_SYSTEM_CL_MEMBER(name) decltype(&::name) name = nullptr;
    ORVEX_SYSTEM_CL_ENTRY_POINTS(ORVEX_SYSTEM_CL_MEMBER)
#undef ORVEX_SYSTEM_CL_MEMBER
};

// The system loader's entry points; every member is null when it could not
// be opened (or lacks that name).
const SystemCl &System();

// Status reported by an entry point whose system counterpart is missing.
constexpr cl_int kNoSystemStatus = CL_INVALID_PLATFORM;

}  // namespace orvex_cl_adapter

#endif
