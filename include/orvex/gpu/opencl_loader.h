/// @file
/// The table of OpenCL entry points, resolved at run time from the driver
/// library. Nothing in the library calls OpenCL through the dynamic linker.
#ifndef ORVEX_OPENCL_LOADER_H
#define ORVEX_OPENCL_LOADER_H

#include <cstddef>
#include <memory>
#include <string>

#include "orvex/gpu/cl_api.h"
#include "orvex/gpu/dynamic_library.h"

namespace VXC {

/// Every entry point, in member order: X(member, function whose type it has,
/// resolved by name from the driver). The two entries not resolved by name
/// are filled elsewhere and may stay null: the vendor queue constructor
/// (copied from the vendor loader) and clImportMemoryARM (looked up through
/// the platform's extension query once the runtime has a queue).
#define VXC_OPENCL_ENTRY_POINTS(X)                                                              \
    X(clGetPlatformIDs, clGetPlatformIDs, true)                                                 \
    X(clGetPlatformInfo, clGetPlatformInfo, true)                                               \
    X(clGetDeviceIDs, clGetDeviceIDs, true)                                                     \
    X(clGetDeviceInfo, clGetDeviceInfo, true)                                                   \
    X(clCreateContext, clCreateContext, true)                                                   \
    X(clCreateCommandQueueWithProperties, clCreateCommandQueueWithProperties, true)             \
    X(ZelClCreateCommandQueueWithProperties, clCreateCommandQueueWithProperties, false)         \
    X(clGetExtensionFunctionAddressForPlatform, clGetExtensionFunctionAddressForPlatform, true) \
    X(clCreateProgramWithSource, clCreateProgramWithSource, true)                               \
    X(clCreateProgramWithBinary, clCreateProgramWithBinary, true)                               \
    X(clBuildProgram, clBuildProgram, true)                                                     \
    X(clGetProgramBuildInfo, clGetProgramBuildInfo, true)                                       \
    X(clCreateKernelsInProgram, clCreateKernelsInProgram, true)                                 \
    X(clCreateKernel, clCreateKernel, true)                                                     \
    X(clCreateSubBuffer, clCreateSubBuffer, true)                                               \
    X(clCreateBuffer, clCreateBuffer, true)                                                     \
    X(clGetProgramInfo, clGetProgramInfo, true)                                                 \
    X(clSetKernelArg, clSetKernelArg, true)                                                     \
    X(clEnqueueNDRangeKernel, clEnqueueNDRangeKernel, true)                                     \
    X(clFlush, clFlush, true)                                                                   \
    X(clWaitForEvents, clWaitForEvents, true)                                                   \
    X(clGetEventProfilingInfo, clGetEventProfilingInfo, true)                                   \
    X(clFinish, clFinish, true)                                                                 \
    X(clReleaseEvent, clReleaseEvent, true)                                                     \
    X(clReleaseMemObject, clReleaseMemObject, true)                                             \
    X(clReleaseKernel, clReleaseKernel, true)                                                   \
    X(clReleaseProgram, clReleaseProgram, true)                                                 \
    X(clReleaseCommandQueue, clReleaseCommandQueue, true)                                       \
    X(clReleaseContext, clReleaseContext, true)                                                 \
    X(clReleaseDevice, clReleaseDevice, true)                                                   \
    X(clEnqueueReadBuffer, clEnqueueReadBuffer, true)                                           \
    X(clImportMemoryARM, clImportMemoryARM, false)                                              \
    X(clCreateImage, clCreateImage, true)

/// The driver's entry points: "libOpenCL.so" opened from the fixed driver
/// directory, and the optional vendor queue library through ZelLibLoader.
/// Not thread-safe; a runtime owns its loader (OpenCL::Init).
///
/// The table: one public member per entry of VXC_OPENCL_ENTRY_POINTS, in
/// that order, named like the OpenCL function it stands for
/// (`loader.clFinish(queue)`) and of its type; null until loaded.
class ORVEX_EXPORT OpenCLLoader {
public:
    /// An empty table for the fixed driver directory.
    OpenCLLoader();
    /// Unload().
    ~OpenCLLoader();
    OpenCLLoader(const OpenCLLoader &) = delete;             ///< not copyable
    OpenCLLoader &operator=(const OpenCLLoader &) = delete;  ///< not copyable

    /// Opens the driver, takes a vendor library reference and resolves every
    /// entry point; true at once when already loaded. A failed load leaves a
    /// partial table, which the next Load starts again from nothing.
    /// @return false when the driver cannot be opened or an entry point
    ///         resolved by name is missing (each named in the log).
    bool Load();
    /// Clears the table, closes the driver and gives the vendor reference back.
    void Unload();
    /// Sets every entry point to null; the rest of the state stays.
    void Reset();
    /// Vendor text of the first platform with a GPU device, or empty.
    std::string GetVendorName() const;

    // One pointer per entry of VXC_OPENCL_ENTRY_POINTS (see the class).
    /// @cond
#define VXC_OPENCL_ENTRY_MEMBER(member, function, byName) decltype(&::function) member = nullptr;
    VXC_OPENCL_ENTRY_POINTS(VXC_OPENCL_ENTRY_MEMBER)
    /// @endcond
#undef VXC_OPENCL_ENTRY_MEMBER

    size_t loadedCount = 0;                   ///< entry points resolved by name; 0: not loaded
    std::string libraryDir;                   ///< the fixed driver directory
    std::unique_ptr<DynamicLibrary> library;  ///< the opened driver

private:
    bool vendorReference = false;  // this loader holds one vendor library reference
};

}  // namespace VXC

#endif
