#include "host_raw2x/opencl_raw2x.h"

#include <cstring>

#include "orvex/gpu/opencl_interface.h"
#include "orvex/util/ostra_malloc.h"

namespace orvex_host {

namespace {

using Arg = VXC::OpenCL::Arg;
using ArgKind = VXC::OpenCL::ArgKind;

// A stream's buffer, imported from its shared descriptor.
Arg Buffer(const Raw2xStreamInfo &stream, cl_mem_flags flags)
{
    Arg a;
    std::memset(&a, 0, sizeof(a));
    a.type = ArgKind::kHostAddress;
    a.value.ptr = stream.virtAddr;
    a.size = static_cast<int32_t>(stream.size);
    a.memFlags = flags;
    a.isIon = true;
    return a;
}

// A 4-byte scalar argument.
template <typename T>
Arg Scalar(ArgKind kind, T v)
{
    static_assert(sizeof(T) == 4, "4-byte scalars only");
    Arg a;
    std::memset(&a, 0, sizeof(a));
    a.type = kind;
    std::memcpy(&a.value, &v, sizeof(v));
    return a;
}

Arg Int(int32_t v)
{
    return Scalar(ArgKind::kInt32, v);
}

Arg Float(float v)
{
    return Scalar(ArgKind::kFloat, v);
}

}  // namespace

int32_t OpenClRaw2x::Process(Raw2xParam *param, int32_t /*mountPosition*/)
{
    const int32_t status = CheckRaw2xParam(param, settings);
    if (status != kRaw2xOk) {
        return status;
    }
    VXC::OpenCL *cl = GetOpenCL();
    if (cl == nullptr) {
        return kRaw2xNoRuntime;
    }
    const Raw2xStreamInfo &in = param->inStreamInfo;
    const Raw2xStreamInfo &out = param->outStreamInfo;
    // The imported objects start at their buffers' first bytes; the streams
    // may start further in.
    const int rawShift = GetMemShift(in.virtAddr);
    const int yuvShift = GetMemShift(out.virtAddr);
    if (rawShift % 2 != 0) {
        return kRaw2xBadParam;
    }
    const Arg args[] = {Buffer(in, CL_MEM_READ_ONLY),
                        Buffer(out, CL_MEM_WRITE_ONLY),
                        Int(in.width),
                        Int(in.height),
                        Int(in.stride),
                        Int(out.stride),
                        Int(rawShift / 2),
                        Int(yuvShift),
                        Int(RedColumn(settings.pattern)),
                        Int(RedRow(settings.pattern)),
                        Int(settings.blackLevel),
                        Float(settings.gainR),
                        Float(settings.gainG),
                        Float(settings.gainB)};
    // One work-item per strip of kQuadsPerItem quads, kQuadRowsPerItem quad rows tall.
    const size_t global[2] = {static_cast<size_t>((in.width / 2 + kQuadsPerItem - 1) / kQuadsPerItem),
                              static_cast<size_t>((in.height / 2 + kQuadRowsPerItem - 1) / kQuadRowsPerItem)};
    // The tuned table gives the local size (and rounds the global one up).
    const VXC::OpenCL::WorkGroup workGroup{2, 0, nullptr, global, nullptr};
    if (!cl->Call(kKernelName, workGroup, args, sizeof(args) / sizeof(args[0]))) {
        return kRaw2xKernelFailed;
    }
    if (!cl->FinishAndInvalidate(out.virtAddr)) {
        return kRaw2xFinishFailed;
    }
    return kRaw2xOk;
}

}  // namespace orvex_host
