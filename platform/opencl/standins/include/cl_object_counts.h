// The object counts the stand-in drivers keep, one vocabulary for the fake
// driver (fakecl_counts, fake_cl_control.h) and the failing wrapper
// (clwrap_counts, cl_wrap_control.h): per type of OpenCL object, since the
// driver's last reset.
#ifndef ORVEX_CL_OBJECT_COUNTS_H
#define ORVEX_CL_OBJECT_COUNTS_H

// The OpenCL declarations of both drivers' control headers too.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 200
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ClObjectType {
    CLOBJ_CONTEXT,
    CLOBJ_QUEUE,
    CLOBJ_PROGRAM,
    CLOBJ_KERNEL,
    CLOBJ_MEM,
    CLOBJ_EVENT,
    CLOBJ_DEVICE, /* "created": the ids clGetDeviceIDs handed out (root devices need no release) */
    CLOBJ_TYPE_COUNT
} ClObjectType;

typedef struct ClObjectCounts {
    long created;  /* successful creations */
    long retained; /* successful clRetain* calls */
    long released; /* successful clRelease* calls */
    long refused;  /* clRelease* calls the driver refused as scripted: those objects are still alive */
    /* The fake's own, which a driver in front of another cannot see (0 in the wrapper): */
    long live;    /* objects not yet destroyed; devices: created + retained - released */
    long invalid; /* retain or release of an unknown or destroyed object */
} ClObjectCounts;

#ifdef __cplusplus
}

// The type an object of handle type H is counted as, ClObjectTypeOf<H>::value,
// for the handle types that are counted (ClObjectTypeOf<H>::counted).
template <typename H>
struct ClObjectTypeOf {
    static constexpr bool counted = false;
};

#define CLOBJ_HANDLE_TYPES(X)        \
    X(cl_context, CLOBJ_CONTEXT)     \
    X(cl_command_queue, CLOBJ_QUEUE) \
    X(cl_program, CLOBJ_PROGRAM)     \
    X(cl_kernel, CLOBJ_KERNEL)       \
    X(cl_mem, CLOBJ_MEM)             \
    X(cl_event, CLOBJ_EVENT)         \
    X(cl_device_id, CLOBJ_DEVICE)

#define CLOBJ_TYPE_OF(Handle, type)                 \
    template <>                                     \
    struct ClObjectTypeOf<Handle> {                 \
        static constexpr bool counted = true;       \
        static constexpr ClObjectType value = type; \
    };
CLOBJ_HANDLE_TYPES(CLOBJ_TYPE_OF)
#undef CLOBJ_TYPE_OF
#undef CLOBJ_HANDLE_TYPES
#endif

#endif
