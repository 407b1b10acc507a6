// Dispatch: a kernel launched by name with a compact argument array, the
// waits for the queue, reads back, cache maintenance of shared buffers and
// profiling.
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "gpu_log.h"
#include "log/orvex_log.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "status_text.h"

const char *g_openclProfilerProp = "persist.vendor.debug.orvex.opencl_profiler_switch";

namespace VXC {

static_assert(offsetof(OpenCL::WorkGroup, workDim) == 0 && offsetof(OpenCL::WorkGroup, reserved) == 8,
              "WorkGroup head");
static_assert(offsetof(OpenCL::Arg, type) == 0 && sizeof(OpenCL::Arg::type) == 4 && sizeof(OpenCL::Arg::value) == 8,
              "Arg head");
static_assert(sizeof(OpenCL::Arg::imageFormat) == 8, "cl_image_format is two 32-bit values");

namespace {

constexpr const char *kCall = "Call";

using Kind = OpenCL::ArgKind;

// Bytes handed to clSetKernelArg for a scalar kind; 0 for the other kinds.
size_t ScalarSize(int32_t type)
{
    switch (type) {
        case Kind::kInt32:
        case Kind::kUint32:
        case Kind::kFloat:
            return 4;
        case Kind::kInt64:
        case Kind::kUint64:
            return 8;
        case Kind::kInt16:
            return 2;
        default:
            return 0;
    }
}

// The allocator's memory object for a host address or a buffer handle.
cl_mem MemoryObject(Allocator &allocator, cl_context context, const OpenCL::Arg &arg)
{
    return arg.type == Kind::kHostAddress ? allocator.GetMemObj(context, static_cast<unsigned char *>(arg.value.ptr),
                                                                arg.size, arg.memFlags, arg.isIon)
                                          : allocator.GetMemObj(context, *static_cast<nxa_ibuf *>(arg.value.ptr),
                                                                arg.size, arg.memFlags, arg.isIon);
}

// The image description of an image argument; its 32-bit sizes widen with
// their signs.
cl_image_desc ImageDescription(const OpenCL::Arg &arg)
{
    cl_image_desc desc{};
    desc.image_type = arg.imageType;
    desc.image_width = static_cast<size_t>(static_cast<int64_t>(arg.width));
    desc.image_height = static_cast<size_t>(static_cast<int64_t>(arg.height));
    desc.image_depth = 0;
    desc.image_array_size = arg.arraySize;
    desc.image_row_pitch = static_cast<size_t>(static_cast<int64_t>(arg.rowPitch));
    desc.image_slice_pitch = 0;
    desc.num_mip_levels = 0;
    desc.num_samples = 0;
    desc.buffer = arg.buffer;
    return desc;
}

// Holds `event` as the queue's most recent launch; `event` is left with the
// one it replaces, released by its owner outside the lock. A launch without
// an event leaves the one held.
void KeepLaunch(std::mutex &mutex, ClHandle<cl_event> &slot, ClHandle<cl_event> &event)
{
    if (!event) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    std::swap(slot, event);
}

// "GWS[1920,1080]"; no sizes at all when the launch left them to the
// implementation (a null local size).
std::string SizesText(const char *name, const size_t *sizes, cl_uint workDim)
{
    std::string text(name);
    text += '[';
    for (cl_uint i = 0; sizes != nullptr && i < workDim; ++i) {
        if (i != 0) {
            text += ',';
        }
        text += std::to_string(sizes[i]);
    }
    text += ']';
    return text;
}

// Waits for the queue, then lets the allocator drop what it cached.
bool FinishQueue(const OpenCLLoader &loader, cl_command_queue queue, Allocator *allocator)
{
    const cl_int status = loader.clFinish(queue);
    if (!CallSucceeded("Finish", "clFinish", status)) {
        return false;
    }
    if (allocator != nullptr) {
        allocator->Clear();
    }
    return true;
}

bool FinishForInvalidate(const OpenCLLoader &loader, cl_command_queue queue, Allocator *allocator)
{
    if (!FinishQueue(loader, queue, allocator)) {
        ORVEX_PLAIN_LOGE("%s: failed to finish", "FinishAndInvalidate");
        return false;
    }
    return true;
}

// Drops the most recent launch's event once the queue is known drained.
void ForgetLaunch(std::mutex &mutex, ClHandle<cl_event> &lastLaunch)
{
    ClHandle<cl_event> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(done, lastLaunch);
    }
}

// One cache maintenance request and its messages.
template <typename Request>
bool Maintain(const char *operation, const char *verb, const Allocator *allocator, Request request)
{
    if (allocator == nullptr) {
        ORVEX_PLAIN_LOGE("%s: allocator is null", operation);
        return false;
    }
    if (!request()) {
        ORVEX_PLAIN_LOGE("%s: allocator failed to %s", operation, verb);
        return false;
    }
    return true;
}

}  // namespace

bool OpenCL::Call(const std::string &kernelName, const WorkGroup &workGroup, const Arg *args, size_t numArgs)
{
    if (numArgs == 0 || args == nullptr || kernelName.empty()) {
        return false;
    }
    // The launch takes the count as 32 bits, the tuned-size lookup in full:
    // both must mean the same number of dimensions.
    if (static_cast<cl_uint>(workGroup.workDim) != workGroup.workDim) {
        ORVEX_PLAIN_LOGE("%s: workDim %zu does not fit in 32 bits", kCall, workGroup.workDim);
        return false;
    }
    cl_kernel kernel = FindKernel(kernelName);
    if (kernel == nullptr) {
        return false;
    }
    const cl_uint argCount = static_cast<cl_uint>(numArgs);
    for (cl_uint i = 0; i < argCount; ++i) {
        if (!SetArgument(kernel, i, args[i])) {
            return false;
        }
    }
    // The tuned table's sizes when it has the kernel, else the caller's.
    const cl_uint workDim = static_cast<cl_uint>(workGroup.workDim);
    std::unique_ptr<size_t[]> tunedLocal(new (std::nothrow) size_t[workDim]());
    std::unique_ptr<size_t[]> tunedGlobal(new (std::nothrow) size_t[workDim]());
    if (!tunedLocal || !tunedGlobal) {
        ORVEX_PLAIN_LOGE("%s, Allocate localWorkSz and globalWorkSz is failed!", kCall);
        return false;
    }
    const size_t *global = workGroup.globalWorkSize;
    const size_t *local = workGroup.localWorkSize;
    if (GetLocalWorkSizeFromMap(kernelName, workGroup, tunedLocal.get(), tunedGlobal.get())) {
        global = tunedGlobal.get();
        local = tunedLocal.get();
    }
    ClHandle<cl_event> event;
    return Enqueue(kernel, workGroup, global, local, event) &&
           WaitIfSynchronous(kernelName, workGroup, global, local, event);
}

// The kernel of that name in the program BuildCLFile built last.
cl_kernel OpenCL::FindKernel(const std::string &kernelName)
{
    auto program = programs.find(programFile);
    if (program == programs.end()) {
        ORVEX_PLAIN_LOGE("%s: failed to find program for %s", kCall, programFile.c_str());
        return nullptr;
    }
    int status = CL_SUCCESS;
    cl_kernel kernel = GetKernelByName(program->second.Get(), kernelName, status);
    if (status != CL_SUCCESS || kernel == nullptr) {
        LogFailedCall(kCall, "clCreateKernel", kernelName, status);
        return nullptr;
    }
    return kernel;
}

// One argument: a memory object or image from the allocator, or a scalar's
// bytes. Arguments set before a failure stay set on the cached kernel.
bool OpenCL::SetArgument(cl_kernel kernel, cl_uint index, const Arg &arg)
{
    cl_mem mem = nullptr;
    const void *value = &mem;
    size_t size = sizeof(cl_mem);
    cl_int status = CL_SUCCESS;
    if (arg.type == Kind::kHostAddress || arg.type == Kind::kBufferHandle) {
        if (!allocator) {
            ORVEX_PLAIN_LOGE("%s: allocator is null", kCall);
            return false;
        }
        // A null address sets a null memory object.
        if (arg.value.ptr != nullptr && (mem = MemoryObject(*allocator, context.Get(), arg)) == nullptr) {
            ORVEX_PLAIN_LOGE("%s: memory object %d is null", kCall, static_cast<int>(index));
            return false;
        }
    } else if (arg.type == Kind::kImage) {
        if (arg.buffer == nullptr) {
            ORVEX_PLAIN_LOGE("%s: inputBuf is null", kCall);
            return false;
        }
        if (!allocator) {
            ORVEX_PLAIN_LOGE("%s: allocator is null", kCall);
            return false;
        }
        mem =
            allocator->GetClImage(context.Get(), arg.value.ptr, arg.imageFormat, ImageDescription(arg), arg.imageFlags);
        if (mem == nullptr) {
            ORVEX_PLAIN_LOGE("%s: clCreateImage Failed!", kCall);
            return false;
        }
    } else if ((size = ScalarSize(arg.type)) != 0) {
        value = &arg.value;
    } else {
        status = CL_INVALID_ARG_VALUE;
    }
    if (status == CL_SUCCESS) {
        status = loader->clSetKernelArg(kernel, index, size, value);
    }
    if (status != CL_SUCCESS) {
        LogFailedCall(kCall, "clSetKernelArg", std::to_string(index), status);
        return false;
    }
    return true;
}

// The launch and the flush that starts it. The event is always asked for: a
// launch whose flush or wait fails may still run, and Drain then waits for it.
bool OpenCL::Enqueue(cl_kernel kernel, const WorkGroup &workGroup, const size_t *globalWorkSizes,
                     const size_t *localWorkSizes, ClHandle<cl_event> &event)
{
    cl_event launched = nullptr;
    const cl_int status = loader->clEnqueueNDRangeKernel(
        queueGPU.Get(), kernel, static_cast<cl_uint>(workGroup.workDim), workGroup.globalWorkOffset, globalWorkSizes,
        localWorkSizes, 0, nullptr, &launched);
    event.Reset(launched, loader->clReleaseEvent);
    if (!CallSucceeded(kCall, "clEnqueueNDRangeKernel", status)) {
        return false;
    }
    if (!CallSucceeded(kCall, "clFlush", loader->clFlush(queueGPU.Get()))) {
        KeepLaunch(launchMutex, lastLaunch, event);
        return false;
    }
    return true;
}

// With sync (always while profiling) waits for the kernel and profiles it;
// otherwise keeps its event for Drain.
bool OpenCL::WaitIfSynchronous(const std::string &kernelName, const WorkGroup &workGroup, const size_t *globalWorkSizes,
                               const size_t *localWorkSizes, ClHandle<cl_event> &event)
{
    if (profilingEnabled) {
        syncEnabled = true;
    }
    // Waiting needs the event.
    if (!syncEnabled || !event) {
        KeepLaunch(launchMutex, lastLaunch, event);
        return true;
    }
    cl_event waitList = event.Get();
    if (!CallSucceeded(kCall, "clWaitForEvents", loader->clWaitForEvents(1, &waitList))) {
        KeepLaunch(launchMutex, lastLaunch, event);
        return false;
    }
    if (profilingEnabled) {
        Profiling(kernelName, workGroup, globalWorkSizes, localWorkSizes, event.Get());
    }
    return true;
}

void OpenCL::Profiling(const std::string &kernelName, const WorkGroup &workGroup, const size_t *globalWorkSizes,
                       const size_t *localWorkSizes, cl_event event)
{
    // Queried in this order; a failed query leaves its value at 0.
    cl_ulong start = 0;
    cl_ulong end = 0;
    cl_ulong queued = 0;
    cl_ulong submit = 0;
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_START, sizeof(start), &start, nullptr);
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_END, sizeof(end), &end, nullptr);
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_QUEUED, sizeof(queued), &queued, nullptr);
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_SUBMIT, sizeof(submit), &submit, nullptr);
    kernelDuration = (end - start) / 1000;

    const cl_uint workDim = static_cast<cl_uint>(workGroup.workDim);
    const std::string gws = SizesText("GWS", globalWorkSizes, workDim);
    const std::string lws = SizesText("LWS", localWorkSizes, workDim);
    const uint64_t submitUs = (submit - queued) / 1000;
    const uint64_t startUs = (start - submit) / 1000;
    ORVEX_PLAIN_LOGD("kernel %-48s %-16s %-16s: %6lu us submit:%6lu us submit to kernelStart:%6lu", kernelName.c_str(),
                     gws.c_str(), lws.c_str(), static_cast<unsigned long>(kernelDuration),
                     static_cast<unsigned long>(submitUs), static_cast<unsigned long>(startUs));
}

uint64_t OpenCL::GetKernelDuration() const
{
    return kernelDuration;
}

bool OpenCL::Finish()
{
    if (!FinishQueue(*loader, queueGPU.Get(), allocator.get())) {
        return false;
    }
    ForgetLaunch(launchMutex, lastLaunch);
    return true;
}

bool OpenCL::FinishAndReadBuffer(void *dst, size_t size, cl_mem mem)
{
    cl_int status = loader->clFinish(queueGPU.Get());
    if (!CallSucceeded("FinishAndReadBuffer", "clFinish", status)) {
        return false;
    }
    ForgetLaunch(launchMutex, lastLaunch);
    status = loader->clEnqueueReadBuffer(queueGPU.Get(), mem, CL_TRUE, 0, size, dst, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("Read from gpu for %p fail. errinfo:%s", dst, OpenCLErrToString(status).c_str());
        ORVEX_LOGE("Read buffer(%p) fail.", dst);
    }
    if (allocator) {
        allocator->Clear();
    }
    return status == CL_SUCCESS;
}

bool OpenCL::clEnqueueReadBuffer(cl_bool blocking, size_t offset, size_t size, void *dst, cl_mem mem, cl_uint numEvents,
                                 const cl_event *waitList, cl_event *event)
{
    const cl_int status =
        loader->clEnqueueReadBuffer(queueGPU.Get(), mem, blocking, offset, size, dst, numEvents, waitList, event);
    if (status != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("Read from gpu for %p fail. errinfo:%s", dst, OpenCLErrToString(status).c_str());
        return false;
    }
    return true;
}

bool OpenCL::FinishAndInvalidate(const void *ptr)
{
    if (ptr == nullptr) {
        return true;
    }
    if (!FinishForInvalidate(*loader, queueGPU.Get(), allocator.get())) {
        return false;
    }
    ForgetLaunch(launchMutex, lastLaunch);
    return Invalidate(ptr);
}

bool OpenCL::FinishAndInvalidate(nxa_ibuf &ibuf)
{
    if (!FinishForInvalidate(*loader, queueGPU.Get(), allocator.get())) {
        return false;
    }
    ForgetLaunch(launchMutex, lastLaunch);
    return Invalidate(ibuf);
}

bool OpenCL::Flush(const void *ptr) const
{
    return ptr == nullptr || Maintain("Flush", "flush", allocator.get(), [&] { return allocator->Flush(ptr); });
}

// The allocator is required by the handle forms too, although the handle
// does the work itself.
bool OpenCL::Flush(nxa_ibuf &ibuf) const
{
    return Maintain("Flush", "flush", allocator.get(), [&] { return ibuf.flushCache(&ibuf); });
}

bool OpenCL::Invalidate(const void *ptr) const
{
    return ptr == nullptr ||
           Maintain("Invalidate", "invalidate", allocator.get(), [&] { return allocator->Invalidate(ptr); });
}

bool OpenCL::Invalidate(nxa_ibuf &ibuf) const
{
    return Maintain("Invalidate", "invalidate", allocator.get(), [&] { return ibuf.invalidateCache(&ibuf); });
}

// Only launches made through Call have an event here; when clFinish fails
// and there is none, nothing launched since the queue last drained.
bool OpenCL::Drain()
{
    if (!queueGPU || loader == nullptr) {
        return true;
    }
    const cl_int finished = loader->clFinish(queueGPU.Get());
    if (finished == CL_SUCCESS) {
        ForgetLaunch(launchMutex, lastLaunch);
        return true;
    }
    LogFailedCall("Drain", "clFinish", finished);
    // Held while waiting: a launch made meanwhile must not release the event.
    std::lock_guard<std::mutex> lock(launchMutex);
    if (!lastLaunch) {
        return true;
    }
    cl_event pending = lastLaunch.Get();
    const cl_int waited = loader->clWaitForEvents(1, &pending);
    if (!CallSucceeded("Drain", "clWaitForEvents", waited)) {
        return false;
    }
    lastLaunch.Reset();
    return true;
}

}  // namespace VXC
