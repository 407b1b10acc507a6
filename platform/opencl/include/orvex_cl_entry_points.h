// The OpenCL entry points the stand-in drivers define, each written once:
// its return type, its name, its parameters (named as in the Khronos
// headers) and the arguments that pass those parameters on. The driver
// adapter, the fake and wrapper drivers of the tests and the tests' call
// recorder all take their prototypes and their forwarding from here.
//
//   ORVEX_CL_ENTRY_POINTS(X)       X(type, name, (parameters), (arguments)) for every entry
//   ORVEX_CL_CORE_ENTRY_POINTS(X)  the same for those a driver exports by name
//   ORVEX_CL_ARM_ENTRY_POINTS(X)   the same for the Arm extension's, reached through
//                                  clGetExtensionFunctionAddressForPlatform
//   ORVEX_CL_ENTRY(name, X)        X(...) for the one entry `name`
//   ORVEX_CL_DEFINE(name)          `type CL_API_CALL name(parameters)`: the head of a
//                                  definition whose body uses the parameters by their
//                                  names here
//   ORVEX_CL_ARGS(name)            `(arguments)`: `fn ORVEX_CL_ARGS(name)` inside such a
//                                  body passes its parameters on to fn
//   ORVEX_CL_REFERENCE_COUNTED(X)  X(handle type, retain entry, release entry, invalid-handle status)
//
// A driver that writes some entry points itself and generates the others
// from a list marks its own ones, `#define <PREFIX>_OWN_<name> ORVEX_CL_OWN`,
// and wraps what it generates for each entry in
// ORVEX_CL_UNLESS_OWN(<PREFIX>_OWN_##name, ...): that is nothing for a marked
// entry.
//
// clSetContextDestructorCallback is of OpenCL 3.0: a file that expands it
// includes the OpenCL headers with CL_TARGET_OPENCL_VERSION 300.
#ifndef ORVEX_CL_ENTRY_POINTS_H
#define ORVEX_CL_ENTRY_POINTS_H

#ifndef CL_TARGET_OPENCL_VERSION
// The version must be set before the OpenCL headers are read, as it decides what they declare. A
// file may set a lower one first: the macros below are plain text until expanded, so it fails just
// where it expands an entry whose types that version lacks.
#define CL_TARGET_OPENCL_VERSION 300
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>

// Not left to clang-format, which takes the parameters in a macro for products.
// clang-format off
// The two shapes of an info query: of an object, or of an object on one
// device; param_name says what is asked, the rest is the caller's buffer for
// the answer and its size.
#define ORVEX_CL_INFO_QUERY(X, name, Object, object, Info)                                                        \
    X(cl_int, name,                                                                                               \
      (Object object, Info param_name, size_t param_value_size, void *param_value, size_t *param_value_size_ret), \
      (object, param_name, param_value_size, param_value, param_value_size_ret))
// Object is the handle type and object the parameter's name. The name goes into both lists, so the
// two stay in step, and the device always comes second. For clGetProgramBuildInfo the parameters
// begin (cl_program program, cl_device_id device, cl_program_build_info param_name and the
// arguments (program, device, param_name.
#define ORVEX_CL_DEVICE_INFO_QUERY(X, name, Object, object, Info)                                       \
    X(cl_int, name,                                                                                     \
      (Object object, cl_device_id device, Info param_name, size_t param_value_size, void *param_value, \
       size_t *param_value_size_ret),                                                                   \
      (object, device, param_name, param_value_size, param_value, param_value_size_ret))

// Platforms and devices.
#define ORVEX_CL_ENTRY_clGetPlatformIDs(X)                                                                \
    X(cl_int, clGetPlatformIDs, (cl_uint num_entries, cl_platform_id *platforms, cl_uint *num_platforms), \
      (num_entries, platforms, num_platforms))
// Expands to X(cl_int, clGetPlatformInfo, (cl_platform_id platform, cl_platform_info param_name,
// ...), (platform, param_name, ...)), so an X cannot tell a query from an entry written out in
// full.
#define ORVEX_CL_ENTRY_clGetPlatformInfo(X) \
    ORVEX_CL_INFO_QUERY(X, clGetPlatformInfo, cl_platform_id, platform, cl_platform_info)
// The parentheses around each list hide its commas from the preprocessor: five parameters here,
// yet X still receives four arguments.
#define ORVEX_CL_ENTRY_clGetDeviceIDs(X)                                                                \
    X(cl_int, clGetDeviceIDs,                                                                           \
      (cl_platform_id platform, cl_device_type device_type, cl_uint num_entries, cl_device_id *devices, \
       cl_uint *num_devices),                                                                           \
      (platform, device_type, num_entries, devices, num_devices))
// The device is itself the object asked about, so this takes the shape with one handle, not the
// one with an added device.
#define ORVEX_CL_ENTRY_clGetDeviceInfo(X) ORVEX_CL_INFO_QUERY(X, clGetDeviceInfo, cl_device_id, device, cl_device_info)
// The lists bring their own parentheses, so X writes a call as fn args, with none of its own. Here
// that gives fn (device).
#define ORVEX_CL_ENTRY_clRetainDevice(X) X(cl_int, clRetainDevice, (cl_device_id device), (device))
// The retain and release entries of a handle type have the same shape, so one X can generate both.
// ORVEX_CL_REFERENCE_COUNTED below names them in pairs.
#define ORVEX_CL_ENTRY_clReleaseDevice(X) X(cl_int, clReleaseDevice, (cl_device_id device), (device))

// Contexts.
#define ORVEX_CL_ENTRY_clCreateContext(X)                                                          \
    X(cl_context, clCreateContext,                                                                 \
      (const cl_context_properties *properties, cl_uint num_devices, const cl_device_id *devices,  \
       void(CL_CALLBACK *pfn_notify)(const char *, const void *, size_t, void *), void *user_data, \
       cl_int *errcode_ret),                                                                       \
      (properties, num_devices, devices, pfn_notify, user_data, errcode_ret))
// A body written with ORVEX_CL_DEFINE sees the handle as context, the fourth argument given here.
#define ORVEX_CL_ENTRY_clGetContextInfo(X) \
    ORVEX_CL_INFO_QUERY(X, clGetContextInfo, cl_context, context, cl_context_info)
#define ORVEX_CL_ENTRY_clRetainContext(X) X(cl_int, clRetainContext, (cl_context context), (context))
// Releasing can end the context's life, so a body that needs something from the handle has to take
// it before passing the call on.
#define ORVEX_CL_ENTRY_clReleaseContext(X) X(cl_int, clReleaseContext, (cl_context context), (context))
// The callback's name sits inside its type, as C requires. The preprocessor could not pick it out
// of the parameter list, one reason why the arguments are written as a list of their own.
#define ORVEX_CL_ENTRY_clSetContextDestructorCallback(X)                                        \
    X(cl_int, clSetContextDestructorCallback,                                                   \
      (cl_context context, void(CL_CALLBACK *pfn_notify)(cl_context, void *), void *user_data), \
      (context, pfn_notify, user_data))

// Command queues.
#define ORVEX_CL_ENTRY_clCreateCommandQueueWithProperties(X)                                                 \
    X(cl_command_queue, clCreateCommandQueueWithProperties,                                                  \
      (cl_context context, cl_device_id device, const cl_queue_properties *properties, cl_int *errcode_ret), \
      (context, device, properties, errcode_ret))
// The parameter is command_queue, not queue, here and in the commands below; a body has to use
// that spelling.
#define ORVEX_CL_ENTRY_clGetCommandQueueInfo(X) \
    ORVEX_CL_INFO_QUERY(X, clGetCommandQueueInfo, cl_command_queue, command_queue, cl_command_queue_info)
#define ORVEX_CL_ENTRY_clRetainCommandQueue(X) \
    X(cl_int, clRetainCommandQueue, (cl_command_queue command_queue), (command_queue))
#define ORVEX_CL_ENTRY_clReleaseCommandQueue(X) \
    X(cl_int, clReleaseCommandQueue, (cl_command_queue command_queue), (command_queue))
// Returns a pointer but has no errcode_ret: its last parameter is the function's name. Fail below
// therefore answers a plain null for it, and the status goes nowhere.
#define ORVEX_CL_ENTRY_clGetExtensionFunctionAddressForPlatform(X)                                        \
    X(void *, clGetExtensionFunctionAddressForPlatform, (cl_platform_id platform, const char *func_name), \
      (platform, func_name))

// Programs.
#define ORVEX_CL_ENTRY_clCreateProgramWithSource(X)                                                          \
    X(cl_program, clCreateProgramWithSource,                                                                 \
      (cl_context context, cl_uint count, const char **strings, const size_t *lengths, cl_int *errcode_ret), \
      (context, count, strings, lengths, errcode_ret))
// Two cl_int pointers end the list. errcode_ret must stay the last, because Fail writes its status
// through the last parameter; binary_status is left as it was.
#define ORVEX_CL_ENTRY_clCreateProgramWithBinary(X)                                                     \
    X(cl_program, clCreateProgramWithBinary,                                                            \
      (cl_context context, cl_uint num_devices, const cl_device_id *device_list, const size_t *lengths, \
       const unsigned char **binaries, cl_int *binary_status, cl_int *errcode_ret),                     \
      (context, num_devices, device_list, lengths, binaries, binary_status, errcode_ret))
// Returns a status although it also takes a callback, so Fail hands the status back and never
// calls pfn_notify. A driver that fails a build this way gives its answer through the return value
// alone.
#define ORVEX_CL_ENTRY_clBuildProgram(X)                                                              \
    X(cl_int, clBuildProgram,                                                                         \
      (cl_program program, cl_uint num_devices, const cl_device_id *device_list, const char *options, \
       void(CL_CALLBACK *pfn_notify)(cl_program, void *), void *user_data),                           \
      (program, num_devices, device_list, options, pfn_notify, user_data))
#define ORVEX_CL_ENTRY_clGetProgramInfo(X) \
    ORVEX_CL_INFO_QUERY(X, clGetProgramInfo, cl_program, program, cl_program_info)
// Build results belong to a program on one device, hence the shape with the device.
#define ORVEX_CL_ENTRY_clGetProgramBuildInfo(X) \
    ORVEX_CL_DEVICE_INFO_QUERY(X, clGetProgramBuildInfo, cl_program, program, cl_program_build_info)
// Only the handle type and the names differ from the other retain entries; the return type is
// cl_int for all of them.
#define ORVEX_CL_ENTRY_clRetainProgram(X) X(cl_int, clRetainProgram, (cl_program program), (program))
#define ORVEX_CL_ENTRY_clReleaseProgram(X) X(cl_int, clReleaseProgram, (cl_program program), (program))

// Kernels.
#define ORVEX_CL_ENTRY_clCreateKernelsInProgram(X)                                             \
    X(cl_int, clCreateKernelsInProgram,                                                        \
      (cl_program program, cl_uint num_kernels, cl_kernel *kernels, cl_uint *num_kernels_ret), \
      (program, num_kernels, kernels, num_kernels_ret))
// Returns the object itself, so a failure shows as null plus a status in errcode_ret.
// clCreateKernelsInProgram above returns a status instead and hands its kernels back through an
// array.
#define ORVEX_CL_ENTRY_clCreateKernel(X)                                                             \
    X(cl_kernel, clCreateKernel, (cl_program program, const char *kernel_name, cl_int *errcode_ret), \
      (program, kernel_name, errcode_ret))
#define ORVEX_CL_ENTRY_clGetKernelInfo(X) ORVEX_CL_INFO_QUERY(X, clGetKernelInfo, cl_kernel, kernel, cl_kernel_info)
// The answer can differ from device to device for the same kernel, so the device is passed along
// as well.
#define ORVEX_CL_ENTRY_clGetKernelWorkGroupInfo(X) \
    ORVEX_CL_DEVICE_INFO_QUERY(X, clGetKernelWorkGroupInfo, cl_kernel, kernel, cl_kernel_work_group_info)
// arg_value points at the value, and OpenCL lets the caller reuse that memory once the call
// returns. A driver that keeps the argument for later has to copy arg_size bytes, not the pointer.
// The pointer is null for local memory, where the size alone matters.
#define ORVEX_CL_ENTRY_clSetKernelArg(X)                                                                     \
    X(cl_int, clSetKernelArg, (cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void *arg_value), \
      (kernel, arg_index, arg_size, arg_value))
#define ORVEX_CL_ENTRY_clRetainKernel(X) X(cl_int, clRetainKernel, (cl_kernel kernel), (kernel))
#define ORVEX_CL_ENTRY_clReleaseKernel(X) X(cl_int, clReleaseKernel, (cl_kernel kernel), (kernel))

// Memory objects.
#define ORVEX_CL_ENTRY_clCreateBuffer(X)                                                          \
    X(cl_mem, clCreateBuffer,                                                                     \
      (cl_context context, cl_mem_flags flags, size_t size, void *host_ptr, cl_int *errcode_ret), \
      (context, flags, size, host_ptr, errcode_ret))
// Takes a parent buffer where the other creating entries take a context, so code that wants the
// context here has to ask the buffer for it. What buffer_create_info points at depends on
// buffer_create_type.
#define ORVEX_CL_ENTRY_clCreateSubBuffer(X)                                                                         \
    X(cl_mem, clCreateSubBuffer,                                                                                    \
      (cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type buffer_create_type, const void *buffer_create_info, \
       cl_int *errcode_ret),                                                                                        \
      (buffer, flags, buffer_create_type, buffer_create_info, errcode_ret))
// The format and description are passed as pointers and forwarded as such; a driver that wants
// them after the call needs its own copy.
#define ORVEX_CL_ENTRY_clCreateImage(X)                                                                              \
    X(cl_mem, clCreateImage,                                                                                         \
      (cl_context context, cl_mem_flags flags, const cl_image_format *image_format, const cl_image_desc *image_desc, \
       void *host_ptr, cl_int *errcode_ret),                                                                         \
      (context, flags, image_format, image_desc, host_ptr, errcode_ret))
// Buffers, sub-buffers and images share the handle type cl_mem, so this query and the retain,
// release and destructor entries below serve them all.
#define ORVEX_CL_ENTRY_clGetMemObjectInfo(X) ORVEX_CL_INFO_QUERY(X, clGetMemObjectInfo, cl_mem, memobj, cl_mem_info)
// Returns a status, so Fail never looks at user_data, the last parameter.
#define ORVEX_CL_ENTRY_clSetMemObjectDestructorCallback(X)                             \
    X(cl_int, clSetMemObjectDestructorCallback,                                        \
      (cl_mem memobj, void(CL_CALLBACK *pfn_notify)(cl_mem, void *), void *user_data), \
      (memobj, pfn_notify, user_data))
#define ORVEX_CL_ENTRY_clRetainMemObject(X) X(cl_int, clRetainMemObject, (cl_mem memobj), (memobj))
// The memory object may outlive this call even at its last release, while commands still use it;
// the destructor callback above tells when it is really gone.
#define ORVEX_CL_ENTRY_clReleaseMemObject(X) X(cl_int, clReleaseMemObject, (cl_mem memobj), (memobj))

// Commands.
#define ORVEX_CL_ENTRY_clEnqueueNDRangeKernel(X)                                                             \
    X(cl_int, clEnqueueNDRangeKernel,                                                                        \
      (cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim, const size_t *global_work_offset, \
       const size_t *global_work_size, const size_t *local_work_size, cl_uint num_events_in_wait_list,       \
       const cl_event *event_wait_list, cl_event *event),                                                    \
      (command_queue, kernel, work_dim, global_work_offset, global_work_size, local_work_size,               \
       num_events_in_wait_list, event_wait_list, event))
// The parameter and argument lists must keep the same order by hand. The compiler notices a
// forgotten name, but not two swapped ones of the same type: offset and size are both size_t.
#define ORVEX_CL_ENTRY_clEnqueueReadBuffer(X)                                                                       \
    X(cl_int, clEnqueueReadBuffer,                                                                                  \
      (cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, size_t offset, size_t size, void *ptr, \
       cl_uint num_events_in_wait_list, const cl_event *event_wait_list, cl_event *event),                          \
      (command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list, event_wait_list, event))
// The mirror of the read, except that ptr is const. With blocking_write false the caller's memory
// is still in use after the return, until the command completes.
#define ORVEX_CL_ENTRY_clEnqueueWriteBuffer(X)                                                              \
    X(cl_int, clEnqueueWriteBuffer,                                                                         \
      (cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, size_t offset, size_t size,   \
       const void *ptr, cl_uint num_events_in_wait_list, const cl_event *event_wait_list, cl_event *event), \
      (command_queue, buffer, blocking_write, offset, size, ptr, num_events_in_wait_list, event_wait_list, event))
// The one command here that returns a pointer. It has both event and errcode_ret, in that order,
// so Fail finds the status pointer last and leaves event untouched.
#define ORVEX_CL_ENTRY_clEnqueueMapBuffer(X)                                                                          \
    X(void *, clEnqueueMapBuffer,                                                                                     \
      (cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map, cl_map_flags map_flags, size_t offset,    \
       size_t size, cl_uint num_events_in_wait_list, const cl_event *event_wait_list, cl_event *event,                \
       cl_int *errcode_ret),                                                                                          \
      (command_queue, buffer, blocking_map, map_flags, offset, size, num_events_in_wait_list, event_wait_list, event, \
       errcode_ret))
// mapped_ptr has to be the address the map command returned, so a driver that hands out addresses
// of its own must translate it back before passing the call on.
#define ORVEX_CL_ENTRY_clEnqueueUnmapMemObject(X)                                                        \
    X(cl_int, clEnqueueUnmapMemObject,                                                                   \
      (cl_command_queue command_queue, cl_mem memobj, void *mapped_ptr, cl_uint num_events_in_wait_list, \
       const cl_event *event_wait_list, cl_event *event),                                                \
      (command_queue, memobj, mapped_ptr, num_events_in_wait_list, event_wait_list, event))
#define ORVEX_CL_ENTRY_clFlush(X) X(cl_int, clFlush, (cl_command_queue command_queue), (command_queue))
// Same shape as clFlush, but it returns after the queued commands have completed, so a wrapper can
// block here.
#define ORVEX_CL_ENTRY_clFinish(X) X(cl_int, clFinish, (cl_command_queue command_queue), (command_queue))

// Events.
#define ORVEX_CL_ENTRY_clWaitForEvents(X) \
    X(cl_int, clWaitForEvents, (cl_uint num_events, const cl_event *event_list), (num_events, event_list))
// Here event is the handle itself. In the commands above, the parameter of the same name is a
// pointer through which a new event is returned.
#define ORVEX_CL_ENTRY_clGetEventInfo(X) ORVEX_CL_INFO_QUERY(X, clGetEventInfo, cl_event, event, cl_event_info)
// Asks about an event like the entry above, but with its own enumeration type, so the type of
// param_name is what differs.
#define ORVEX_CL_ENTRY_clGetEventProfilingInfo(X) \
    ORVEX_CL_INFO_QUERY(X, clGetEventProfilingInfo, cl_event, event, cl_profiling_info)
#define ORVEX_CL_ENTRY_clRetainEvent(X) X(cl_int, clRetainEvent, (cl_event event), (event))
#define ORVEX_CL_ENTRY_clReleaseEvent(X) X(cl_int, clReleaseEvent, (cl_event event), (event))

// The Arm import-memory extension.
#define ORVEX_CL_ENTRY_clImportMemoryARM(X)                                                                           \
    X(cl_mem, clImportMemoryARM,                                                                                      \
      (cl_context context, cl_mem_flags flags, const cl_import_properties_arm *properties, void *memory, size_t size, \
       cl_int *errcode_ret),                                                                                          \
      (context, flags, properties, memory, size, errcode_ret))

// The entries follow one another with nothing between them, so X must bring its own semicolon,
// comma or body. A new entry needs both its own macro above and a line here: without the line
// ORVEX_CL_DEFINE still works for it, but whatever is generated from the list passes it over, and
// the compiler does not complain.
#define ORVEX_CL_CORE_ENTRY_POINTS(X)                          \
    ORVEX_CL_ENTRY_clGetPlatformIDs(X)                         \
    ORVEX_CL_ENTRY_clGetPlatformInfo(X)                        \
    ORVEX_CL_ENTRY_clGetDeviceIDs(X)                           \
    ORVEX_CL_ENTRY_clGetDeviceInfo(X)                          \
    ORVEX_CL_ENTRY_clRetainDevice(X)                           \
    ORVEX_CL_ENTRY_clReleaseDevice(X)                          \
    ORVEX_CL_ENTRY_clCreateContext(X)                          \
    ORVEX_CL_ENTRY_clGetContextInfo(X)                         \
    ORVEX_CL_ENTRY_clRetainContext(X)                          \
    ORVEX_CL_ENTRY_clReleaseContext(X)                         \
    ORVEX_CL_ENTRY_clSetContextDestructorCallback(X)           \
    ORVEX_CL_ENTRY_clCreateCommandQueueWithProperties(X)       \
    ORVEX_CL_ENTRY_clGetCommandQueueInfo(X)                    \
    ORVEX_CL_ENTRY_clRetainCommandQueue(X)                     \
    ORVEX_CL_ENTRY_clReleaseCommandQueue(X)                    \
    ORVEX_CL_ENTRY_clGetExtensionFunctionAddressForPlatform(X) \
    ORVEX_CL_ENTRY_clCreateProgramWithSource(X)                \
    ORVEX_CL_ENTRY_clCreateProgramWithBinary(X)                \
    ORVEX_CL_ENTRY_clBuildProgram(X)                           \
    ORVEX_CL_ENTRY_clGetProgramInfo(X)                         \
    ORVEX_CL_ENTRY_clGetProgramBuildInfo(X)                    \
    ORVEX_CL_ENTRY_clRetainProgram(X)                          \
    ORVEX_CL_ENTRY_clReleaseProgram(X)                         \
    ORVEX_CL_ENTRY_clCreateKernelsInProgram(X)                 \
    ORVEX_CL_ENTRY_clCreateKernel(X)                           \
    ORVEX_CL_ENTRY_clGetKernelInfo(X)                          \
    ORVEX_CL_ENTRY_clGetKernelWorkGroupInfo(X)                 \
    ORVEX_CL_ENTRY_clSetKernelArg(X)                           \
    ORVEX_CL_ENTRY_clRetainKernel(X)                           \
    ORVEX_CL_ENTRY_clReleaseKernel(X)                          \
    ORVEX_CL_ENTRY_clCreateBuffer(X)                           \
    ORVEX_CL_ENTRY_clCreateSubBuffer(X)                        \
    ORVEX_CL_ENTRY_clCreateImage(X)                            \
    ORVEX_CL_ENTRY_clGetMemObjectInfo(X)                       \
    ORVEX_CL_ENTRY_clSetMemObjectDestructorCallback(X)         \
    ORVEX_CL_ENTRY_clRetainMemObject(X)                        \
    ORVEX_CL_ENTRY_clReleaseMemObject(X)                       \
    ORVEX_CL_ENTRY_clEnqueueNDRangeKernel(X)                   \
    ORVEX_CL_ENTRY_clEnqueueReadBuffer(X)                      \
    ORVEX_CL_ENTRY_clEnqueueWriteBuffer(X)                     \
    ORVEX_CL_ENTRY_clEnqueueMapBuffer(X)                       \
    ORVEX_CL_ENTRY_clEnqueueUnmapMemObject(X)                  \
    ORVEX_CL_ENTRY_clFlush(X)                                  \
    ORVEX_CL_ENTRY_clFinish(X)                                 \
    ORVEX_CL_ENTRY_clWaitForEvents(X)                          \
    ORVEX_CL_ENTRY_clGetEventInfo(X)                           \
    ORVEX_CL_ENTRY_clGetEventProfilingInfo(X)                  \
    ORVEX_CL_ENTRY_clRetainEvent(X)                            \
    ORVEX_CL_ENTRY_clReleaseEvent(X)

// An X used to export symbols by name is applied to the core list alone, so an extension function
// belongs here and not there.
#define ORVEX_CL_ARM_ENTRY_POINTS(X) ORVEX_CL_ENTRY_clImportMemoryARM(X)

// The two lists must not overlap: an entry in both would be given to X twice, and an X that
// defines functions would define it twice.
#define ORVEX_CL_ENTRY_POINTS(X)  \
    ORVEX_CL_CORE_ENTRY_POINTS(X) \
    ORVEX_CL_ARM_ENTRY_POINTS(X)

// Every handle type with a reference count: its retain and release, and the
// status they answer for a handle that names no object of that type.
#define ORVEX_CL_REFERENCE_COUNTED(X)                                                          \
    X(cl_device_id, clRetainDevice, clReleaseDevice, CL_INVALID_DEVICE)                        \
    X(cl_context, clRetainContext, clReleaseContext, CL_INVALID_CONTEXT)                       \
    X(cl_command_queue, clRetainCommandQueue, clReleaseCommandQueue, CL_INVALID_COMMAND_QUEUE) \
    X(cl_program, clRetainProgram, clReleaseProgram, CL_INVALID_PROGRAM)                       \
    X(cl_kernel, clRetainKernel, clReleaseKernel, CL_INVALID_KERNEL)                           \
    X(cl_mem, clRetainMemObject, clReleaseMemObject, CL_INVALID_MEM_OBJECT)                    \
    X(cl_event, clRetainEvent, clReleaseEvent, CL_INVALID_EVENT)
// clang-format on

#define ORVEX_CL_ENTRY(name, X) ORVEX_CL_ENTRY_##name(X)

// This and the next macro are passed as X to a single entry and keep one part of it.
// ORVEX_CL_ARGS(clFlush) becomes ORVEX_CL_PICK_ARGS(cl_int, clFlush, (cl_command_queue
// command_queue), (command_queue)), which leaves (command_queue).
#define ORVEX_CL_PICK_ARGS(type, name, params, args) args
// CL_API_CALL sits between type and name, where a calling convention has to stand. For clFlush the
// result is cl_int CL_API_CALL clFlush (cl_command_queue command_queue), ready for a body or a
// semicolon.
#define ORVEX_CL_PICK_HEAD(type, name, params, args) type CL_API_CALL name params
// The name is pasted as written, so it has to be the entry's literal name, not a macro standing
// for it. A name with no entry above stays an unknown identifier and fails to compile.
#define ORVEX_CL_ARGS(name) ORVEX_CL_ENTRY_##name(ORVEX_CL_PICK_ARGS)
// Not for use inside an X that is being applied to the lists: the entry's macro is being expanded
// at that moment, and the preprocessor does not expand a macro again within itself. Such an X
// builds its definition from the type, name, parameters and arguments it receives.
#define ORVEX_CL_DEFINE(name) ORVEX_CL_ENTRY_##name(ORVEX_CL_PICK_HEAD)

// The mark of an entry a driver writes itself (see the top). The mark is two
// arguments where any other name is one, so the second argument tells.
#define ORVEX_CL_OWN ~, 1
// Picks the argument that tells a marked entry from an unmarked one; whatever follows it is
// dropped.
#define ORVEX_CL_SECOND(first, second, ...) second
// For an unmarked entry the name stays one argument, so the list is name, 0, ~ and the second is
// 0. A marked one gives ~, 1, 0, ~ and the second is 1. The closing ~ makes sure something is left
// for the variadic part of ORVEX_CL_SECOND.
#define ORVEX_CL_MARKED(...) ORVEX_CL_SECOND(__VA_ARGS__, 0, ~)
// The extra step lets the arguments expand before they are pasted. Pasting directly would join
// ORVEX_CL_KEEP_ to the word ORVEX_CL_MARKED instead of to its result, 0 or 1.
#define ORVEX_CL_CAT(a, b) ORVEX_CL_CAT_(a, b)
#define ORVEX_CL_CAT_(a, b) a##b
// Variadic, because a generated definition can hold commas outside parentheses, which would
// otherwise count as extra arguments.
#define ORVEX_CL_KEEP_0(...) __VA_ARGS__
// Takes the same arguments and leaves nothing, which removes the generated text of a marked entry.
#define ORVEX_CL_KEEP_1(...)
// The mark is expanded before it reaches ORVEX_CL_MARKED, so its comma splits it in two there and
// not here, where it would shift the other arguments. ORVEX_CL_CAT then yields ORVEX_CL_KEEP_0 or
// ORVEX_CL_KEEP_1, and the parentheses that follow turn that name into a call. The mark has to be
// defined before the list is expanded.
#define ORVEX_CL_UNLESS_OWN(mark, ...) ORVEX_CL_CAT(ORVEX_CL_KEEP_, ORVEX_CL_MARKED(mark))(__VA_ARGS__)

#ifdef __cplusplus
#include <type_traits>

namespace orvex_cl {

// The last argument of a call: errcode_ret of an entry that returns an
// object, the event out-parameter of a command.
template <typename T>
T LastArgument(T last)
{
    // Ends the recursion of the overload below. With a single argument both overloads fit, and the
    // language prefers this one because it has no parameter pack.
    return last;
}
// Drops the first argument and calls itself with the rest: (program, kernel_name, errcode_ret),
// then (kernel_name, errcode_ret), then errcode_ret alone. The return type is auto because it is
// known only once the recursion has reached the last argument. Arguments are taken by value, which
// suits handles and pointers.
template <typename T, typename... Rest>
auto LastArgument(T, Rest... rest)
{
    return LastArgument(rest...);
}

// What an entry returning R answers when it fails with `status`: the
// status, or null with the status in errcode_ret, the last parameter of an
// entry that returns an object, when it has one and it is not null.
template <typename R, typename... A>
R Fail(cl_int status, A... args)
{
    // Has to be if constexpr: a status does not convert to a handle, nor null to cl_int, so the
    // branch not taken must be left out of the instantiation. R is thus either cl_int or a pointer
    // type.
    if constexpr (std::is_same_v<R, cl_int>) {
        // The arguments are ignored here, so a failed command leaves its event out-parameter as
        // the caller had it.
        return status;
    } else {
        // An entry that returns a pointer must be given at least one argument here, since
        // LastArgument has no form for none.
        auto last = LastArgument(args...);
        // Tests for the exact type cl_int *, so a last argument such as const char *func_name is
        // never written to. It is decided at compile time, because storing a status through
        // another pointer type might not even compile.
        if constexpr (std::is_same_v<decltype(last), cl_int *>) {
            // OpenCL lets the caller pass null for errcode_ret when it does not want the status.
            if (last != nullptr) {
                *last = status;
            }
        }
        // Null is the failure answer for handles and for the void * results alike, whether or not
        // a status could be stored.
        return nullptr;
    }
}

}  // namespace orvex_cl
#endif

#endif
