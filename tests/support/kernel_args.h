// Kernel arguments and launch geometry for VXC::OpenCL::Call, built by the
// argument's kind (the library's ArgKind).
#ifndef ORVEX_TEST_KERNEL_ARGS_H
#define ORVEX_TEST_KERNEL_ARGS_H

#include <cstdint>
#include <cstring>

#include "orvex/gpu/OpenCL.h"

namespace orvex_test {

// A memory argument (kHostAddress: a CPU address in a host buffer;
// kBufferHandle: an nxa_ibuf*) of `size` bytes of shared memory.
inline VXC::OpenCL::Arg Memory(VXC::OpenCL::ArgKind kind, void *value, int32_t size,
                               cl_mem_flags flags = CL_MEM_READ_WRITE)
{
    VXC::OpenCL::Arg arg{};
    arg.type = kind;
    arg.value.ptr = value;
    arg.size = size;
    arg.memFlags = flags;
    arg.isIon = true;
    return arg;
}

// A scalar of the kind's width, passed by its bytes.
template <typename T>
VXC::OpenCL::Arg Scalar(VXC::OpenCL::ArgKind kind, T value)
{
    static_assert(sizeof(T) <= sizeof(VXC::OpenCL::Arg::value), "a scalar wider than the argument's value");
    VXC::OpenCL::Arg arg{};
    arg.type = kind;
    std::memcpy(arg.value.bytes, &value, sizeof(value));
    return arg;
}

// A 1D image over `buffer` of `width` 32-bit unsigned texels.
inline VXC::OpenCL::Arg Image(cl_mem buffer, int32_t width)
{
    VXC::OpenCL::Arg arg{};
    arg.type = VXC::OpenCL::ArgKind::kImage;
    arg.buffer = buffer;
    arg.imageFormat = cl_image_format{CL_R, CL_UNSIGNED_INT32};
    arg.imageType = CL_MEM_OBJECT_IMAGE1D_BUFFER;
    arg.width = width;
    arg.imageFlags = CL_MEM_READ_ONLY;
    return arg;
}

// A launch of `workDim` dimensions; a null `local` lets the runtime choose.
inline VXC::OpenCL::WorkGroup Geometry(size_t workDim, const size_t *global, const size_t *local = nullptr)
{
    return VXC::OpenCL::WorkGroup{workDim, 0, nullptr, global, local};
}

}  // namespace orvex_test

#endif
