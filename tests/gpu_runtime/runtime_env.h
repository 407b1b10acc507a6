// The runtime object as the dispatch tests use it, and the argument records
// they pass to Call.
#ifndef ORVEX_TEST_GPUMEM_RUNTIME_ENV_H
#define ORVEX_TEST_GPUMEM_RUNTIME_ENV_H

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "orvex/gpu/OpenCL.h"
#include "runtime_fixture.h"

namespace gpumem_test {

using Arg = VXC::OpenCL::Arg;
using ArgKind = VXC::OpenCL::ArgKind;
using WorkGroup = VXC::OpenCL::WorkGroup;
using Names = std::vector<std::string>;
using Sizes = std::vector<size_t>;

constexpr int kDebug = orvex_test::kLevelDebug;
constexpr int kError = orvex_test::kLevelError;

using orvex_test::At;
using orvex_test::Hex;

// Debug lines of the profiler (the tuned-size lookup logs at debug too).
inline Names ProfilingLines(const orvex_test::LogCapture &log)
{
    Names out;
    for (const std::string &m : At(log, kDebug)) {
        if (m.compare(0, 7, "kernel ") == 0) {
            out.push_back(m);
        }
    }
    return out;
}

using orvex_test::RuntimeProbe;

inline Arg Memory(ArgKind kind, void *value, int32_t size, cl_mem_flags flags = CL_MEM_READ_WRITE)
{
    Arg arg{};
    arg.type = kind;
    arg.value.ptr = value;
    arg.size = size;
    arg.memFlags = flags;
    arg.isIon = true;
    return arg;
}

template <typename T>
Arg Scalar(ArgKind kind, T value)
{
    Arg arg{};
    arg.type = kind;
    std::memcpy(arg.value.bytes, &value, sizeof(value));
    return arg;
}

// A 1D image over `buffer` of `width` 32-bit unsigned texels.
inline Arg Image(cl_mem buffer, int32_t width)
{
    Arg arg{};
    arg.type = ArgKind::kImage;
    arg.buffer = buffer;
    arg.imageFormat = cl_image_format{CL_R, CL_UNSIGNED_INT32};
    arg.imageType = CL_MEM_OBJECT_IMAGE1D_BUFFER;
    arg.width = width;
    arg.imageFlags = CL_MEM_READ_ONLY;
    return arg;
}

inline WorkGroup Geometry(size_t workDim, const size_t *global, const size_t *local)
{
    return WorkGroup{workDim, 0, nullptr, global, local};
}

}  // namespace gpumem_test

#endif
