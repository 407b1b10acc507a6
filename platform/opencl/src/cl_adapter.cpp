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
#include "system_cl.h"

using orvex_cl_adapter::kNoSystemStatus;
using orvex_cl_adapter::System;

// Defines one exported entry point that passes its arguments on to the system function of the same
// name and returns that function's status. The call goes through the member of System(), not the
// global name, so the entry point does not call itself. The params list and the args list must
// name the same parameters in the same order. A function that the system does not provide yields
// kNoSystemStatus instead of a jump through a null pointer.
#define ORVEX_FORWARD_STATUS(name, params, args)          \
    cl_int CL_API_CALL name params                        \
    {                                                     \
        auto fn = System().name;                          \
        return fn != nullptr ? fn args : kNoSystemStatus; \
    }

// The counterpart for functions that return a handle or pointer and report their status through a
// parameter. The body refers to that parameter by name, so each params list used here must call it
// errcode_ret. When the system function is absent, the result is nullptr, and kNoSystemStatus is
// stored only if the caller passed somewhere to put it.
#define ORVEX_FORWARD_OBJECT(type, name, params, args) \
    type CL_API_CALL name params                       \
    {                                                  \
        auto fn = System().name;                       \
        if (fn != nullptr) {                           \
            return fn args;                            \
        }                                              \
        if (errcode_ret != nullptr) {                  \
            *errcode_ret = kNoSystemStatus;            \
        }                                              \
        return nullptr;                                \
    }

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

// The handles in the forwarded calls are the system's own and are never wrapped, so they can be
// passed straight through in both directions.
ORVEX_FORWARD_STATUS(clGetPlatformIDs, (cl_uint num_entries, cl_platform_id *platforms, cl_uint *num_platforms),
                     (num_entries, platforms, num_platforms))
ORVEX_FORWARD_STATUS(clGetPlatformInfo,
                     (cl_platform_id platform, cl_platform_info param_name, size_t param_value_size, void *param_value,
                      size_t *param_value_size_ret),
                     (platform, param_name, param_value_size, param_value, param_value_size_ret))

cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id platform, cl_device_type device_type, cl_uint num_entries,
                                  cl_device_id *devices, cl_uint *num_devices)
{
    // Checked before anything else, because PlatformHasGpu calls the same system function.
    auto fn = System().clGetDeviceIDs;
    if (fn == nullptr) {
        return kNoSystemStatus;
    }
    // CL_DEVICE_TYPE_ALL contains the GPU bit but already matches CPU devices, so it is compared
    // as a whole and passed on untouched. The platform query comes last and runs only for requests
    // that name GPUs.
    if (device_type != CL_DEVICE_TYPE_ALL && (device_type & CL_DEVICE_TYPE_GPU) != 0 && !PlatformHasGpu(platform)) {
        // Only the GPU bit is exchanged, and other requested types survive. A request for GPU or
        // accelerator, 4 | 8 = 12, becomes CPU or accelerator, 2 | 8 = 10.
        device_type = (device_type & ~CL_DEVICE_TYPE_GPU) | CL_DEVICE_TYPE_CPU;
    }
    return fn(platform, device_type, num_entries, devices, num_devices);
}

// Lets the system answer every query and afterwards edits just one of them, the device type. Size
// checks, errors and the returned size therefore remain the system's; the edit replaces a value
// with one of equal size.
cl_int CL_API_CALL clGetDeviceInfo(cl_device_id device, cl_device_info param_name, size_t param_value_size,
                                   void *param_value, size_t *param_value_size_ret)
{
    auto fn = System().clGetDeviceInfo;
    if (fn == nullptr) {
        return kNoSystemStatus;
    }
    cl_int status = fn(device, param_name, param_value_size, param_value, param_value_size_ret);
    // A null param_value means the caller asked only for the size, so there is no result to edit.
    if (status != CL_SUCCESS || param_name != CL_DEVICE_TYPE || param_value == nullptr) {
        return status;
    }
    cl_device_type type = 0;
    // A successful type query implies that the caller's buffer holds at least a cl_device_type. It
    // is copied rather than accessed through a cast pointer, since the caller's buffer need not be
    // aligned for that type.
    std::memcpy(&type, param_value, sizeof(type));
    // Tests the bit rather than comparing the whole value, because the type may carry other bits.
    // A default CPU device, 2 | 1 = 3, is reported as a default GPU, 4 | 1 = 5. On a platform that
    // has a real GPU, its CPU devices keep their type.
    if ((type & CL_DEVICE_TYPE_CPU) != 0 && DeviceOnPlatformWithoutGpu(device)) {
        type = (type & ~CL_DEVICE_TYPE_CPU) | CL_DEVICE_TYPE_GPU;
        std::memcpy(param_value, &type, sizeof(type));
    }
    return status;
}

// Reference counting needs no adaptation, because a device reported as a GPU is still the system's
// CPU device handle.
ORVEX_FORWARD_STATUS(clRetainDevice, (cl_device_id device), (device))
ORVEX_FORWARD_STATUS(clReleaseDevice, (cl_device_id device), (device))

cl_context CL_API_CALL clCreateContext(const cl_context_properties *properties, cl_uint num_devices,
                                       const cl_device_id *devices,
                                       void(CL_CALLBACK *pfn_notify)(const char *, const void *, size_t, void *),
                                       void *user_data, cl_int *errcode_ret)
{
    auto fn = System().clCreateContext;
    if (fn == nullptr) {
        if (errcode_ret != nullptr) {
            *errcode_ret = kNoSystemStatus;
        }
        return nullptr;
    }
    // With no list there is nothing to take out, and WithoutPrintfProperties would read through
    // the null pointer.
    if (properties == nullptr) {
        return fn(properties, num_devices, devices, pfn_notify, user_data, errcode_ret);
    }
    // The callback starts as null and stays so unless the list names one, which is how the code
    // below knows whether there is anything to keep.
    PrintfSink sink{nullptr, user_data};
    cl_context_properties *forwarded = WithoutPrintfProperties(properties, &sink);
    if (forwarded == nullptr) {
        if (errcode_ret != nullptr) {
            *errcode_ret = CL_OUT_OF_HOST_MEMORY;
        }
        return nullptr;
    }
    // The system writes errcode_ret itself, for success and failure alike, and nothing after this
    // call changes it.
    cl_context context = fn(forwarded, num_devices, devices, pfn_notify, user_data, errcode_ret);
    // The copy only has to last for the call. The sink holds the callback's value, not a pointer
    // into the list, so it remains valid.
    delete[] forwarded;
    // A failed creation has no handle to file the sink under. A list that gave only a printf
    // buffer size also ends here without an entry.
    if (context != nullptr && sink.callback != nullptr) {
        KeepPrintfSink(context, sink);
    }
    return context;
}

// A query for the context's properties is answered by the system from the list it was given, so
// the printf pairs do not appear in it. Applications can still register destructor callbacks of
// their own. OpenCL calls them in reverse order of registration, so the adapter's, registered
// during creation, runs last and the sink can still be found from theirs.
ORVEX_FORWARD_STATUS(clGetContextInfo,
                     (cl_context context, cl_context_info param_name, size_t param_value_size, void *param_value,
                      size_t *param_value_size_ret),
                     (context, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clRetainContext, (cl_context context), (context))
ORVEX_FORWARD_STATUS(clReleaseContext, (cl_context context), (context))
ORVEX_FORWARD_STATUS(clSetContextDestructorCallback,
                     (cl_context context, void(CL_CALLBACK *pfn_notify)(cl_context, void *), void *user_data),
                     (context, pfn_notify, user_data))

ORVEX_FORWARD_OBJECT(cl_command_queue, clCreateCommandQueueWithProperties,
                     (cl_context context, cl_device_id device, const cl_queue_properties *properties,
                      cl_int *errcode_ret),
                     (context, device, properties, errcode_ret))
ORVEX_FORWARD_STATUS(clGetCommandQueueInfo,
                     (cl_command_queue command_queue, cl_command_queue_info param_name, size_t param_value_size,
                      void *param_value, size_t *param_value_size_ret),
                     (command_queue, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clRetainCommandQueue, (cl_command_queue command_queue), (command_queue))
ORVEX_FORWARD_STATUS(clReleaseCommandQueue, (cl_command_queue command_queue), (command_queue))

void *CL_API_CALL clGetExtensionFunctionAddressForPlatform(cl_platform_id platform, const char *func_name)
{
    // Resolves clImportMemoryARM to the adapter's own function and leaves every other name,
    // including a null one, to the system.
    const auto &system = System();
    if (func_name != nullptr && std::strcmp(func_name, "clImportMemoryARM") == 0) {
        size_t size = 0;
        // The name query serves as a validity check on the platform: it succeeds only for a
        // platform the system recognises, and the size it returns is not used. With an
        // unrecognised platform the caller gets nullptr, as for an extension that is not
        // available.
        bool known = system.clGetPlatformInfo != nullptr &&
                     system.clGetPlatformInfo(platform, CL_PLATFORM_NAME, 0, nullptr, &size) == CL_SUCCESS;
        return known ? reinterpret_cast<void *>(&clImportMemoryARM) : nullptr;
    }
    auto fn = system.clGetExtensionFunctionAddressForPlatform;
    // There is no status parameter here, so a missing system function looks the same to the caller
    // as an unknown extension name.
    return fn != nullptr ? fn(platform, func_name) : nullptr;
}

// From here on the calls are plain forwards. Buffers from clImportMemoryARM are created by the
// system's clCreateBuffer, so they work in the kernel argument, sub-buffer, transfer and release
// calls below without special handling. If a system function is missing, only errcode_ret is
// written; other outputs, such as binary_status, are left as they were.
ORVEX_FORWARD_OBJECT(cl_program, clCreateProgramWithSource,
                     (cl_context context, cl_uint count, const char **strings, const size_t *lengths,
                      cl_int *errcode_ret),
                     (context, count, strings, lengths, errcode_ret))
ORVEX_FORWARD_OBJECT(cl_program, clCreateProgramWithBinary,
                     (cl_context context, cl_uint num_devices, const cl_device_id *device_list, const size_t *lengths,
                      const unsigned char **binaries, cl_int *binary_status, cl_int *errcode_ret),
                     (context, num_devices, device_list, lengths, binaries, binary_status, errcode_ret))
ORVEX_FORWARD_STATUS(clBuildProgram,
                     (cl_program program, cl_uint num_devices, const cl_device_id *device_list, const char *options,
                      void(CL_CALLBACK *pfn_notify)(cl_program, void *), void *user_data),
                     (program, num_devices, device_list, options, pfn_notify, user_data))
ORVEX_FORWARD_STATUS(clGetProgramInfo,
                     (cl_program program, cl_program_info param_name, size_t param_value_size, void *param_value,
                      size_t *param_value_size_ret),
                     (program, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clGetProgramBuildInfo,
                     (cl_program program, cl_device_id device, cl_program_build_info param_name,
                      size_t param_value_size, void *param_value, size_t *param_value_size_ret),
                     (program, device, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clRetainProgram, (cl_program program), (program))
ORVEX_FORWARD_STATUS(clReleaseProgram, (cl_program program), (program))

ORVEX_FORWARD_STATUS(clCreateKernelsInProgram,
                     (cl_program program, cl_uint num_kernels, cl_kernel *kernels, cl_uint *num_kernels_ret),
                     (program, num_kernels, kernels, num_kernels_ret))
ORVEX_FORWARD_OBJECT(cl_kernel, clCreateKernel, (cl_program program, const char *kernel_name, cl_int *errcode_ret),
                     (program, kernel_name, errcode_ret))
ORVEX_FORWARD_STATUS(clGetKernelInfo,
                     (cl_kernel kernel, cl_kernel_info param_name, size_t param_value_size, void *param_value,
                      size_t *param_value_size_ret),
                     (kernel, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clGetKernelWorkGroupInfo,
                     (cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param_name,
                      size_t param_value_size, void *param_value, size_t *param_value_size_ret),
                     (kernel, device, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clSetKernelArg, (cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void *arg_value),
                     (kernel, arg_index, arg_size, arg_value))
ORVEX_FORWARD_STATUS(clRetainKernel, (cl_kernel kernel), (kernel))
ORVEX_FORWARD_STATUS(clReleaseKernel, (cl_kernel kernel), (kernel))

ORVEX_FORWARD_OBJECT(cl_mem, clCreateBuffer,
                     (cl_context context, cl_mem_flags flags, size_t size, void *host_ptr, cl_int *errcode_ret),
                     (context, flags, size, host_ptr, errcode_ret))
ORVEX_FORWARD_OBJECT(cl_mem, clCreateSubBuffer,
                     (cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type buffer_create_type,
                      const void *buffer_create_info, cl_int *errcode_ret),
                     (buffer, flags, buffer_create_type, buffer_create_info, errcode_ret))
ORVEX_FORWARD_OBJECT(cl_mem, clCreateImage,
                     (cl_context context, cl_mem_flags flags, const cl_image_format *image_format,
                      const cl_image_desc *image_desc, void *host_ptr, cl_int *errcode_ret),
                     (context, flags, image_format, image_desc, host_ptr, errcode_ret))
ORVEX_FORWARD_STATUS(clGetMemObjectInfo,
                     (cl_mem memobj, cl_mem_info param_name, size_t param_value_size, void *param_value,
                      size_t *param_value_size_ret),
                     (memobj, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clSetMemObjectDestructorCallback,
                     (cl_mem memobj, void(CL_CALLBACK *pfn_notify)(cl_mem, void *), void *user_data),
                     (memobj, pfn_notify, user_data))
ORVEX_FORWARD_STATUS(clRetainMemObject, (cl_mem memobj), (memobj))
ORVEX_FORWARD_STATUS(clReleaseMemObject, (cl_mem memobj), (memobj))

ORVEX_FORWARD_STATUS(clEnqueueNDRangeKernel,
                     (cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
                      const size_t *global_work_offset, const size_t *global_work_size, const size_t *local_work_size,
                      cl_uint num_events_in_wait_list, const cl_event *event_wait_list, cl_event *event),
                     (command_queue, kernel, work_dim, global_work_offset, global_work_size, local_work_size,
                      num_events_in_wait_list, event_wait_list, event))
ORVEX_FORWARD_STATUS(clEnqueueReadBuffer,
                     (cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, size_t offset, size_t size,
                      void *ptr, cl_uint num_events_in_wait_list, const cl_event *event_wait_list, cl_event *event),
                     (command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list, event_wait_list,
                      event))
ORVEX_FORWARD_STATUS(clEnqueueWriteBuffer,
                     (cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, size_t offset, size_t size,
                      const void *ptr, cl_uint num_events_in_wait_list, const cl_event *event_wait_list,
                      cl_event *event),
                     (command_queue, buffer, blocking_write, offset, size, ptr, num_events_in_wait_list,
                      event_wait_list, event))
ORVEX_FORWARD_OBJECT(void *, clEnqueueMapBuffer,
                     (cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map, cl_map_flags map_flags,
                      size_t offset, size_t size, cl_uint num_events_in_wait_list, const cl_event *event_wait_list,
                      cl_event *event, cl_int *errcode_ret),
                     (command_queue, buffer, blocking_map, map_flags, offset, size, num_events_in_wait_list,
                      event_wait_list, event, errcode_ret))
ORVEX_FORWARD_STATUS(clEnqueueUnmapMemObject,
                     (cl_command_queue command_queue, cl_mem memobj, void *mapped_ptr, cl_uint num_events_in_wait_list,
                      const cl_event *event_wait_list, cl_event *event),
                     (command_queue, memobj, mapped_ptr, num_events_in_wait_list, event_wait_list, event))
ORVEX_FORWARD_STATUS(clFlush, (cl_command_queue command_queue), (command_queue))
ORVEX_FORWARD_STATUS(clFinish, (cl_command_queue command_queue), (command_queue))

ORVEX_FORWARD_STATUS(clWaitForEvents, (cl_uint num_events, const cl_event *event_list), (num_events, event_list))
ORVEX_FORWARD_STATUS(clGetEventInfo,
                     (cl_event event, cl_event_info param_name, size_t param_value_size, void *param_value,
                      size_t *param_value_size_ret),
                     (event, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clGetEventProfilingInfo,
                     (cl_event event, cl_profiling_info param_name, size_t param_value_size, void *param_value,
                      size_t *param_value_size_ret),
                     (event, param_name, param_value_size, param_value, param_value_size_ret))
ORVEX_FORWARD_STATUS(clRetainEvent, (cl_event event), (event))
ORVEX_FORWARD_STATUS(clReleaseEvent, (cl_event event), (event))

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
