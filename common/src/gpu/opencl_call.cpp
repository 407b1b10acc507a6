// Kernel launch by name with a compact argument array.
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "gpu_log.h"
#include "log/orvex_log.h"
#include "orvex/OpenCL.h"
#include "orvex/nxa_mem_allocator.h"
#include "status_text.h"

namespace VXC {
namespace {

// Launches a kernel by name: Call finds the kernel in the current program, sets its arguments in
// index order, picks the work sizes, enqueues and flushes. Memory arguments go through the
// allocator, while scalars are passed as raw bytes whose count depends on the kind. With
// synchronous mode on, Call also waits for the kernel and may profile it; otherwise the launch's
// event is kept in lastLaunch, guarded by launchMutex, so that the queue can be waited for later.
enum ArgKind : int32_t {
    kHostAddress = 1,
    kBufferHandle = 2,
    kImage = 9,
};

// Bytes handed to clSetKernelArg for a scalar kind; 0 for the other kinds.
size_t ScalarSize(int32_t type)
{
    switch (type) {
        case 3:
        case 4:
        case 6:
            return 4;
        case 5:
        case 8:
            return 8;
        case 7:
            return 2;
        default:
            return 0;
    }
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
    // With A held and B just launched, the slot ends up with B and the caller's handle with A,
    // which is released when that handle goes out of scope in Call.
    std::swap(slot, event);
}

}  // namespace

bool OpenCL::Call(const std::string &kernelName, const WorkGroup &workGroup, const Arg *args, size_t numArgs)
{
    static constexpr const char *kName = "Call";
    // A launch needs at least one argument; these early refusals return false without a message.
    if (numArgs == 0 || args == nullptr || kernelName.empty()) {
        return false;
    }
    // The launch takes the count as 32 bits, the tuned-size lookup in full:
    // both must mean the same number of dimensions.
    if (static_cast<cl_uint>(workGroup.workDim) != workGroup.workDim) {
        ORVEX_PLAIN_LOGE("%s: workDim %zu does not fit in 32 bits", kName, workGroup.workDim);
        return false;
    }
    // programFile selects the program, so it must name one already in the map when Call runs.
    auto program = programs.find(programFile);
    if (program == programs.end()) {
        ORVEX_PLAIN_LOGE("%s: failed to find program for %s", kName, programFile.c_str());
        return false;
    }
    int status = CL_SUCCESS;
    cl_kernel kernel = GetKernelByName(program->second.Get(), kernelName, status);
    if (status != CL_SUCCESS || kernel == nullptr) {
        LogFailedCall(kName, "clCreateKernel", kernelName, status);
        return false;
    }

    const cl_uint argCount = static_cast<cl_uint>(numArgs);
    for (cl_uint i = 0; i < argCount; ++i) {
        const Arg &arg = args[i];
        cl_mem mem = nullptr;
        // The defaults describe a memory object. The pointer refers to mem itself, so whatever the
        // branches below store there is what clSetKernelArg reads.
        const void *pointer = &mem;
        size_t size = sizeof(cl_mem);
        status = CL_SUCCESS;
        if (arg.type == kHostAddress || arg.type == kBufferHandle) {
            if (!allocator) {
                ORVEX_PLAIN_LOGE("%s: allocator is null", kName);
                return false;
            }
            // A null address is not an error: mem stays null and the argument is set to a null
            // memory object.
            if (arg.value.ptr != nullptr) {
                mem = arg.type == kHostAddress
                          ? allocator->GetMemObj(context.Get(), static_cast<unsigned char *>(arg.value.ptr), arg.size,
                                                 arg.memFlags, arg.isIon)
                          : allocator->GetMemObj(context.Get(), *static_cast<nxa_ibuf *>(arg.value.ptr), arg.size,
                                                 arg.memFlags, arg.isIon);
                if (mem == nullptr) {
                    ORVEX_PLAIN_LOGE("%s: memory object %d is null", kName, static_cast<int>(i));
                    return false;
                }
            }
        } else if (arg.type == kImage) {
            if (arg.buffer == nullptr) {
                ORVEX_PLAIN_LOGE("%s: inputBuf is null", kName);
                return false;
            }
            if (!allocator) {
                ORVEX_PLAIN_LOGE("%s: allocator is null", kName);
                return false;
            }
            cl_image_desc desc{};
            desc.image_type = arg.imageType;
            // Going through int64_t keeps the sign of a negative value, so -1 turns into the
            // largest size_t instead of passing as a plausible 32-bit size.
            desc.image_width = static_cast<size_t>(static_cast<int64_t>(arg.width));
            desc.image_height = static_cast<size_t>(static_cast<int64_t>(arg.height));
            desc.image_depth = 0;
            desc.image_array_size = arg.arraySize;
            desc.image_row_pitch = static_cast<size_t>(static_cast<int64_t>(arg.rowPitch));
            desc.image_slice_pitch = 0;
            desc.num_mip_levels = 0;
            desc.num_samples = 0;
            desc.buffer = arg.buffer;
            mem = allocator->GetClImage(context.Get(), arg.value.ptr, arg.imageFormat, desc, arg.imageFlags);
            if (mem == nullptr) {
                ORVEX_PLAIN_LOGE("%s: clCreateImage Failed!", kName);
                return false;
            }
        } else if ((size = ScalarSize(arg.type)) != 0) {
            pointer = &arg.value;
        } else {
            // An unknown kind skips clSetKernelArg but is reported below with the same message as
            // a failed call.
            status = CL_INVALID_ARG_VALUE;
        }
        if (status == CL_SUCCESS) {
            status = loader->clSetKernelArg(kernel, i, size, pointer);
        }
        if (status != CL_SUCCESS) {
            LogFailedCall(kName, "clSetKernelArg", std::to_string(i), status);
            // Arguments with lower indexes stay set on the kernel after this return.
            return false;
        }
    }

    const cl_uint workDim = static_cast<cl_uint>(workGroup.workDim);
    // The trailing parentheses zero both arrays, and nothrow turns a failed allocation into the
    // null checked below.
    std::unique_ptr<size_t[]> tunedLocal(new (std::nothrow) size_t[workDim]());
    std::unique_ptr<size_t[]> tunedGlobal(new (std::nothrow) size_t[workDim]());
    if (!tunedLocal || !tunedGlobal) {
        ORVEX_PLAIN_LOGE("%s, Allocate localWorkSz and globalWorkSz is failed!", kName);
        return false;
    }
    // The caller's sizes are the default. A tuned entry replaces global and local together, so the
    // two stay a matching pair.
    const size_t *global = workGroup.globalWorkSize;
    const size_t *local = workGroup.localWorkSize;
    if (GetLocalWorkSizeFromMap(kernelName, workGroup, tunedLocal.get(), tunedGlobal.get())) {
        global = tunedGlobal.get();
        local = tunedLocal.get();
    }

    // The event is always asked for: a launch whose flush or wait fails may
    // still run, and Drain then waits for it.
    cl_event rawEvent = nullptr;
    status = loader->clEnqueueNDRangeKernel(queueGPU.Get(), kernel, workDim, workGroup.globalWorkOffset, global, local,
                                            0, nullptr, &rawEvent);
    // Wrapped before the status is checked, so every return path below releases the event or hands
    // it on to KeepLaunch.
    ClHandle<cl_event> event(rawEvent, loader->clReleaseEvent);
    if (!CallSucceeded(kName, "clEnqueueNDRangeKernel", status)) {
        return false;
    }
    // Enqueueing alone need not submit the kernel to the device; the flush does, which matters
    // when nobody waits for it here.
    status = loader->clFlush(queueGPU.Get());
    if (!CallSucceeded(kName, "clFlush", status)) {
        KeepLaunch(launchMutex, lastLaunch, event);
        return false;
    }
    if (profilingEnabled) {
        // This stays set after the call, so later launches keep waiting even if profiling is
        // switched off, unless something else clears it.
        syncEnabled = true;
    }
    // Waiting needs the event.
    if (!syncEnabled || !event) {
        KeepLaunch(launchMutex, lastLaunch, event);
        return true;
    }
    cl_event waitList = event.Get();
    status = loader->clWaitForEvents(1, &waitList);
    if (!CallSucceeded(kName, "clWaitForEvents", status)) {
        KeepLaunch(launchMutex, lastLaunch, event);
        return false;
    }
    // Profiling comes after the wait because an event's start and end times are available only
    // once the command has completed.
    if (profilingEnabled) {
        Profiling(kernelName, workGroup, global, local, event.Get());
    }
    return true;
}

}  // namespace VXC
