// The OpenCL driver adapter: every entry point forwards to the system's
// OpenCL implementation, except where that implementation (CPU devices, no
// Arm extensions) differs from a phone GPU driver:
// - a request for GPU devices on a platform without one is answered with its
//   CPU devices, and those devices report themselves as GPUs;
// - the Arm printf context properties are taken out before the context is
//   made, and the callback is kept with the context;
// - clImportMemoryARM is the adapter's own (import_memory.cpp).
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "cl_adapter_api.h"
#include "orvex_cl_adapter.h"
#include "orvex_cl_entry_points.h"
#include "system_cl.h"

using orvex_cl_adapter::Forward;
using orvex_cl_adapter::System;

// The entry points the adapter answers itself, below; every other one is the
// system's, passed on as it is.
#define ORVEX_ADAPTER_OWN_clGetDeviceIDs ORVEX_CL_OWN
#define ORVEX_ADAPTER_OWN_clGetDeviceInfo ORVEX_CL_OWN
#define ORVEX_ADAPTER_OWN_clCreateContext ORVEX_CL_OWN
#define ORVEX_ADAPTER_OWN_clGetExtensionFunctionAddressForPlatform ORVEX_CL_OWN

#define ORVEX_ADAPTER_FORWARD(type, name, params, args) \
    ORVEX_CL_UNLESS_OWN(                                \
        ORVEX_ADAPTER_OWN_##name, type CL_API_CALL name params { return Forward{System().name} args; })

namespace {

// Asks the system directly. Going through the adapter's own clGetDeviceIDs would recurse, since
// that function calls this one to decide whether to substitute CPU devices.
bool PlatformHasGpu(cl_platform_id platform)
{
    // Stays 0 if the query fails without writing it.
    cl_uint count = 0;
    // With no output array, this is a pure count query. OpenCL reports a missing device type as an
    // error rather than as a count of 0, so both the status and the count are tested. Any other
    // error also reads as no GPU.
    return System().clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, &count) == CL_SUCCESS && count > 0;
}

// Decides whether a device should be presented as a GPU. It uses the same platform test as
// clGetDeviceIDs, so the devices handed out in answer to a GPU request are the ones whose reported
// type is changed. If the device's platform cannot be found, the answer is false and the real type
// stands.
bool DeviceOnPlatformWithoutGpu(cl_device_id device)
{
    cl_platform_id platform = nullptr;
    // The && matters: the platform handle is used only after the query has filled it in.
    return System().clGetDeviceInfo(device, CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr) == CL_SUCCESS &&
           !PlatformHasGpu(platform);
}

// The printf callbacks of live contexts, dropped by the context's own
// destructor callback. The system implementation prints kernel output itself
// and offers no hook to hand it over, so the callback is only kept.
struct PrintfSink {
    // Not null in a stored entry, because clCreateContext keeps a sink only when the property list
    // supplied a callback.
    OrvexClPrintfCallback callback;
    // The user_data argument of clCreateContext, the same pointer that the context's error
    // callback receives. It is handed back as it came and never dereferenced or freed here.
    void *userData;
};

// Never destroyed: a context may be destroyed by the system implementation
// while the process exits, after this file's statics would be gone.
std::mutex &g_sinkMutex = *new std::mutex;
// Holds entries only for contexts created with a printf callback. Every access takes g_sinkMutex,
// because the destructor callback may run on a thread other than the one creating or looking up a
// context.
std::map<cl_context, PrintfSink> &g_sinks = *new std::map<cl_context, PrintfSink>;

// Runs as the context's destructor callback, and is also called directly by KeepPrintfSink to undo
// a registration that failed. Erasing a context that has no entry does nothing.
void CL_CALLBACK DropPrintfSink(cl_context context, void *)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sinks.erase(context);
}

// Stores the sink first and then ties its lifetime to the context. Failure at either step leaves
// no entry behind and does not fail the context's creation: the application still gets a working
// context, and a later lookup finds no callback.
void KeepPrintfSink(cl_context context, const PrintfSink &sink)
{
    {
        // The lock covers only the insertion and ends with this block. DropPrintfSink takes the
        // same non-recursive mutex, so calling it below with the lock still held would deadlock.
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        try {
            // Assignment rather than insert, so an entry already present under the same handle is
            // overwritten by the new context's sink.
            g_sinks[context] = sink;
        } catch (...) {
            return;  // out of memory: the callback is simply not kept
        }
    }
    auto setDestructor = System().clSetContextDestructorCallback;
    // Without a destructor callback nothing would ever remove the entry. A later context given the
    // same handle value would then appear to have this one's callback, so the entry is dropped at
    // once.
    if (setDestructor == nullptr || setDestructor(context, DropPrintfSink, nullptr) != CL_SUCCESS) {
        DropPrintfSink(context, nullptr);
    }
}

// Copies a context property list without the Arm printf pairs. A property
// list is name/value pairs ending with a 0 name.
cl_context_properties *WithoutPrintfProperties(const cl_context_properties *properties, PrintfSink *sink)
{
    // Counts the slots before the terminator, names and values together. Stepping by two looks at
    // names only, so a value of 0 inside a pair does not end the list early. The list itself must
    // not be null.
    size_t length = 0;
    while (properties[length] != 0) {
        length += 2;
    }
    // Sized for the case where nothing is removed, plus the terminator. The nothrow form keeps an
    // exception from crossing the C interface; the caller turns the null result into
    // CL_OUT_OF_HOST_MEMORY. The caller owns the array and frees it with delete[].
    auto *copy = new (std::nothrow) cl_context_properties[length + 1];
    if (copy == nullptr) {
        return nullptr;
    }
    // Write position, which falls behind the read position as pairs are skipped. For example, a
    // platform pair, a callback pair and a buffer size pair give a length of 6 and an array of 7
    // slots; only the platform pair is copied, out ends at 2, and the terminator goes into slot 2.
    size_t out = 0;
    for (size_t i = 0; i < length; i += 2) {
        if (properties[i] == CL_PRINTF_CALLBACK_ARM) {
            // The value slot is an integer wide enough for a pointer, so the function pointer is
            // recovered by a cast. If the property appears more than once, the last one is kept.
            sink->callback = reinterpret_cast<OrvexClPrintfCallback>(properties[i + 1]);
        } else if (properties[i] != CL_PRINTF_BUFFERSIZE_ARM) {
            // Other pairs keep their relative order and are not checked, so an unknown property
            // still reaches the system implementation and is judged there. The buffer size pair
            // matches neither branch and is dropped along with its value.
            copy[out++] = properties[i];
            copy[out++] = properties[i + 1];
        }
    }
    copy[out] = 0;
    return copy;
}

}  // namespace

extern "C" {

ORVEX_CL_CORE_ENTRY_POINTS(ORVEX_ADAPTER_FORWARD)

ORVEX_CL_DEFINE(clGetDeviceIDs)
{
    auto fn = System().clGetDeviceIDs;
    if (fn != nullptr && device_type != CL_DEVICE_TYPE_ALL && (device_type & CL_DEVICE_TYPE_GPU) != 0 &&
        !PlatformHasGpu(platform)) {
        device_type = (device_type & ~CL_DEVICE_TYPE_GPU) | CL_DEVICE_TYPE_CPU;
    }
    return Forward{fn} ORVEX_CL_ARGS(clGetDeviceIDs);
}

ORVEX_CL_DEFINE(clGetDeviceInfo)
{
    cl_int status = Forward{System().clGetDeviceInfo} ORVEX_CL_ARGS(clGetDeviceInfo);
    if (status != CL_SUCCESS || param_name != CL_DEVICE_TYPE || param_value == nullptr) {
        return status;
    }
    cl_device_type type = 0;
    std::memcpy(&type, param_value, sizeof(type));
    if ((type & CL_DEVICE_TYPE_CPU) != 0 && DeviceOnPlatformWithoutGpu(device)) {
        type = (type & ~CL_DEVICE_TYPE_CPU) | CL_DEVICE_TYPE_GPU;
        std::memcpy(param_value, &type, sizeof(type));
    }
    return status;
}

ORVEX_CL_DEFINE(clCreateContext)
{
    auto fn = System().clCreateContext;
    if (fn == nullptr || properties == nullptr) {
        return Forward{fn} ORVEX_CL_ARGS(clCreateContext);
    }
    PrintfSink sink{nullptr, user_data};
    cl_context_properties *forwarded = WithoutPrintfProperties(properties, &sink);
    if (forwarded == nullptr) {
        if (errcode_ret != nullptr) {
            *errcode_ret = CL_OUT_OF_HOST_MEMORY;
        }
        return nullptr;
    }
    cl_context context = fn(forwarded, num_devices, devices, pfn_notify, user_data, errcode_ret);
    delete[] forwarded;
    if (context != nullptr && sink.callback != nullptr) {
        KeepPrintfSink(context, sink);
    }
    return context;
}

ORVEX_CL_DEFINE(clGetExtensionFunctionAddressForPlatform)
{
    const auto &system = System();
    if (func_name != nullptr && std::strcmp(func_name, "clImportMemoryARM") == 0) {
        size_t size = 0;
        bool known = system.clGetPlatformInfo != nullptr &&
                     system.clGetPlatformInfo(platform, CL_PLATFORM_NAME, 0, nullptr, &size) == CL_SUCCESS;
        return known ? reinterpret_cast<void *>(&clImportMemoryARM) : nullptr;
    }
    return Forward{system.clGetExtensionFunctionAddressForPlatform} ORVEX_CL_ARGS(
        clGetExtensionFunctionAddressForPlatform);
}

OrvexClPrintfCallback orvexClAdapterPrintfCallback(void *context, void **userData)
{
    // Held until return, so the entry cannot be erased by DropPrintfSink between the lookup and
    // the reads from it.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // The context arrives as an untyped pointer and is used purely as a key. It is never
    // dereferenced, so an unknown or null value simply finds nothing.
    auto it = g_sinks.find(static_cast<cl_context>(context));
    if (it == g_sinks.end()) {
        // The caller's userData is left unwritten in this case, so it has meaning only when the
        // returned callback is not null.
        return nullptr;
    }
    // The pointer is optional: a caller interested only in whether a callback was kept may pass
    // null.
    if (userData != nullptr) {
        *userData = it->second.userData;
    }
    return it->second.callback;
}

}  // extern "C"
