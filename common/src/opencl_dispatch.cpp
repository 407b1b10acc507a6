// Completion, profiling, cache maintenance and memory objects of the GPU
// runtime's dispatch face.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "gpu_log.h"
#include "log/orvex_log.h"
#include "orvex/NxAllocator.h"
#include "orvex/OpenCL.h"
#include "orvex/nxa_mem_allocator.h"

const char *g_openclProfilerProp = "persist.vendor.debug.orvex.opencl_profiler_switch";

namespace VXC {

// These checks pin the layout: moving or resizing one of these fields stops the build here instead
// of silently shifting what follows.
static_assert(offsetof(OpenCL::WorkGroup, workDim) == 0 && offsetof(OpenCL::WorkGroup, reserved) == 8,
              "WorkGroup head");
static_assert(offsetof(OpenCL::Arg, type) == 0 && sizeof(OpenCL::Arg::type) == 4 && sizeof(OpenCL::Arg::value) == 8,
              "Arg head");
static_assert(sizeof(OpenCL::Arg::imageFormat) == 8, "cl_image_format is two 32-bit values");

namespace {

// "GWS[1920,1080]"; no sizes at all when the launch left them to the
// implementation (a null local size).
std::string SizesText(const char *name, const size_t *sizes, cl_uint workDim)
{
    std::string text(name);
    text += '[';
    // The null test is part of the loop condition, so null sizes give "LWS[]" whatever workDim
    // says. Otherwise sizes must hold at least workDim entries.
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
    // The order matters: commands still in the queue may use what the allocator has cached, so
    // Clear runs only after clFinish has succeeded. On failure the cache is left as it was.
    const cl_int status = loader.clFinish(queue);
    if (status != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("%s, clFinish: %s", "Finish", OpenCLErrToString(status).c_str());
        return false;
    }
    if (allocator != nullptr) {
        allocator->Clear();
    }
    return true;
}

// FinishQueue has already logged the OpenCL error; this adds a second message that names the
// operation which needed the wait.
bool FinishForInvalidate(const OpenCLLoader &loader, cl_command_queue queue, Allocator *allocator)
{
    if (!FinishQueue(loader, queue, allocator)) {
        ORVEX_PLAIN_LOGE("%s: failed to finish", "FinishAndInvalidate");
        return false;
    }
    return true;
}

// Drops the most recent launch's event once the queue is known drained;
// always true.
bool ForgetLaunch(std::mutex &mutex, ClHandle<cl_event> &lastLaunch)
{
    // Declared outside the locked block so that the old event is released after the mutex is free
    // again. The swap leaves lastLaunch empty. The caller must not hold the mutex.
    ClHandle<cl_event> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(done, lastLaunch);
    }
    return true;
}

// One cache maintenance request and its messages.
template <typename Request>
bool Maintain(const char *operation, const char *verb, const Allocator *allocator, Request request)
{
    // The request runs only after this test, so the callers' lambdas may dereference the allocator
    // without checking it themselves.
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

void OpenCL::Profiling(const std::string &kernelName, const WorkGroup &workGroup, const size_t *globalWorkSizes,
                       const size_t *localWorkSizes, cl_event event)
{
    // Queried in this order; a failed query leaves its value at 0.
    cl_ulong start = 0;
    cl_ulong end = 0;
    cl_ulong queued = 0;
    cl_ulong submit = 0;
    // The event must belong to a finished command on a queue created with profiling enabled,
    // otherwise OpenCL has no times to give. The statuses are not looked at.
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_START, sizeof(start), &start, nullptr);
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_END, sizeof(end), &end, nullptr);
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_QUEUED, sizeof(queued), &queued, nullptr);
    loader->clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_SUBMIT, sizeof(submit), &submit, nullptr);
    // OpenCL reports nanoseconds; this keeps whole microseconds. A start of 5000000 and an end of
    // 7500999 give 2500.
    kernelDuration = (end - start) / 1000;

    const cl_uint workDim = static_cast<cl_uint>(workGroup.workDim);
    const std::string gws = SizesText("GWS", globalWorkSizes, workDim);
    const std::string lws = SizesText("LWS", localWorkSizes, workDim);
    // The two waits before the kernel ran: in the host's queue, then on the device. With queued at
    // 1000, submit at 41000 and start at 141000, the message shows 40 and 100.
    const uint64_t submitUs = (submit - queued) / 1000;
    const uint64_t startUs = (start - submit) / 1000;
    ORVEX_PLAIN_LOGD("kernel %-48s %-16s %-16s: %6lu us submit:%6lu us submit to kernelStart:%6lu", kernelName.c_str(),
                     gws.c_str(), lws.c_str(), static_cast<unsigned long>(kernelDuration),
                     static_cast<unsigned long>(submitUs), static_cast<unsigned long>(startUs));
}

// In microseconds, the unit in which Profiling stores it.
uint64_t OpenCL::GetKernelDuration() const
{
    return kernelDuration;
}

bool OpenCL::Finish()
{
    // The event is dropped only when the wait succeeded. After a failure it stays, so that Drain
    // can still wait on it.
    return FinishQueue(*loader, queueGPU.Get(), allocator.get()) && ForgetLaunch(launchMutex, lastLaunch);
}

bool OpenCL::FinishAndReadBuffer(void *dst, size_t size, cl_mem mem)
{
    // Does not go through FinishQueue, because that would clear the allocator's cache before mem
    // has been read.
    cl_int status = loader->clFinish(queueGPU.Get());
    if (status != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("%s, clFinish: %s", "FinishAndReadBuffer", OpenCLErrToString(status).c_str());
        return false;
    }
    (void)ForgetLaunch(launchMutex, lastLaunch);
    // A blocking read: when it returns successfully, dst holds the data and may be used at once.
    // dst must have room for size bytes, taken from the start of mem.
    status = loader->clEnqueueReadBuffer(queueGPU.Get(), mem, CL_TRUE, 0, size, dst, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("Read from gpu for %p fail. errinfo:%s", dst, OpenCLErrToString(status).c_str());
        ORVEX_LOGE("Read buffer(%p) fail.", dst);
    }
    // Reached after a failed read as well, since the queue was already drained above; the result
    // still reports the read's own status.
    if (allocator) {
        allocator->Clear();
    }
    return status == CL_SUCCESS;
}

// Does not drain the queue first. With a non-blocking read, true only means that the request was
// accepted: dst must stay valid and untouched until the command completes, which the caller can
// follow through event.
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
    // A null pointer succeeds without waiting, so this call cannot be used with null merely to
    // drain the queue.
    if (ptr == nullptr) {
        return true;
    }
    // The GPU must be done before the cache is invalidated; lines fetched by the CPU while it was
    // still writing could hold old data. The chain stops at the first step that fails.
    return FinishForInvalidate(*loader, queueGPU.Get(), allocator.get()) && ForgetLaunch(launchMutex, lastLaunch) &&
           Invalidate(ptr);
}

bool OpenCL::FinishAndInvalidate(nxa_ibuf &ibuf)
{
    return FinishForInvalidate(*loader, queueGPU.Get(), allocator.get()) && ForgetLaunch(launchMutex, lastLaunch) &&
           Invalidate(ibuf);
}

bool OpenCL::Flush(const void *ptr) const
{
    // Null is tested first, so it succeeds even when there is no allocator; any other pointer then
    // fails with a message.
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

cl_mem OpenCL::GetMemObj(void *ptr, int size, cl_mem_flags memFlags, bool isIon)
{
    // No allocator means a null result without a message, so callers have to test what they get.
    if (!allocator) {
        return nullptr;
    }
    return allocator->GetMemObjInterface(context.Get(), static_cast<unsigned char *>(ptr), size, memFlags, isIon);
}

cl_mem OpenCL::GetMemObj(const nxa_ibuf *ibuf, int size, cl_mem_flags memFlags)
{
    if (!allocator) {
        return nullptr;
    }
    return allocator->GetMemObjInterface(context.Get(), ibuf, size, memFlags);
}

bool OpenCL::ReleaseMemObj(cl_mem mem)
{
    // Reports false quietly when there is no allocator, unlike Flush and Invalidate, which log it.
    return allocator ? allocator->ReleaseMemObj(mem) : false;
}

// Only launches made through Call have an event here; when clFinish fails
// and there is none, nothing launched since the queue last drained.
bool OpenCL::Drain()
{
    // Without a queue or a loader there is nothing to wait for, which counts as drained.
    if (!queueGPU || loader == nullptr) {
        return true;
    }
    const cl_int finished = loader->clFinish(queueGPU.Get());
    if (finished == CL_SUCCESS) {
        return ForgetLaunch(launchMutex, lastLaunch);
    }
    ORVEX_PLAIN_LOGE("%s, clFinish: %s", "Drain", OpenCLErrToString(finished).c_str());
    // Held while waiting: a launch made meanwhile must not release the event.
    std::lock_guard<std::mutex> lock(launchMutex);
    if (!lastLaunch) {
        return true;
    }
    // The fallback when clFinish failed: wait for the last launch's own event. clWaitForEvents
    // takes an array, hence the local copy of the handle; lastLaunch keeps its ownership.
    cl_event pending = lastLaunch.Get();
    const cl_int waited = loader->clWaitForEvents(1, &pending);
    if (waited != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("%s, clWaitForEvents: %s", "Drain", OpenCLErrToString(waited).c_str());
        // The event is kept here, so a later Drain can wait for it again.
        return false;
    }
    // Reset directly, because ForgetLaunch would lock launchMutex a second time on this thread.
    lastLaunch.Reset();
    return true;
}

void OpenCL::ReleaseImportsIn(const void *start, size_t size)
{
    // The cast gives null both for a missing allocator and for one of another type, so in either
    // case the call does nothing.
    if (auto *imports = dynamic_cast<NxAllocator *>(allocator.get())) {
        imports->ReleaseImportsIn(start, size);
    }
}

void OpenCL::ReleaseParentsExcept(const int32_t *keptShareIds, size_t count)
{
    // Guarded in the same way: only an NxAllocator has parents to release. count is the number of
    // ids in keptShareIds.
    if (auto *imports = dynamic_cast<NxAllocator *>(allocator.get())) {
        imports->ReleaseParentsExcept(keptShareIds, count);
    }
}

}  // namespace VXC
