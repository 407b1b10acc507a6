// A real OpenCL context for the memory-object tests: the library's loader
// opens the driver adapter from the host root, and the context lives on the
// system's implementation. A recorder can be put into the loader's table: it
// forwards every memory-object call to the driver and notes what was asked,
// so a test sees which calls the code under test made and that every object
// it created was released.
#ifndef ORVEX_TEST_GPUMEM_CL_ENV_H
#define ORVEX_TEST_GPUMEM_CL_ENV_H

#include <string>
#include <vector>

#include "orvex/gpu/opencl_loader.h"

namespace gpumem_test {

// Loads the driver, creates one GPU context and lets tests see each recorded OpenCL call. ClEnv
// fills the loader's table and owns the context. A Recorder built on that loader afterwards saves
// the table's entries in its targets and puts its own forwarders there, so code using the loader
// passes through the recorder to the driver. The forwarders write into one shared Recorded value,
// which Forget empties, and into two running totals that only a new installation resets. The order
// is therefore load, install, then run the code under test.
struct ClEnv {
    VXC::OpenCLLoader loader;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    decltype(&::clGetMemObjectInfo) getMemObjectInfo = nullptr;

    // Does not report failure: it leaves the pointers it could not fill null, and Ready tells the
    // test. The import entry belongs to an extension and must be asked for by platform. The query
    // entry is taken from the library directly and kept outside the loader's table.
    ClEnv()
    {
        // The order of the conditions matters: each call needs what the one before it delivered,
        // and evaluation stops at the first failure.
        if (!loader.Load() || loader.clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            loader.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
            return;
        }
        cl_int status = CL_SUCCESS;
        context = loader.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        loader.clImportMemoryARM = reinterpret_cast<decltype(loader.clImportMemoryARM)>(
            loader.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"));
        getMemObjectInfo =
            reinterpret_cast<decltype(getMemObjectInfo)>(loader.library->GetSymbolAddress("clGetMemObjectInfo"));
    }
    // Runs while loader is still alive, since members are destroyed after the destructor's body. A
    // context that was not created is skipped.
    ~ClEnv()
    {
        if (context != nullptr) {
            loader.clReleaseContext(context);
        }
    }
    // A copy would release the same context a second time.
    ClEnv(const ClEnv &) = delete;
    ClEnv &operator=(const ClEnv &) = delete;

    bool Ready() const
    {
        return context != nullptr && loader.clImportMemoryARM != nullptr && getMemObjectInfo != nullptr;
    }

    // T must have the exact type OpenCL defines for the property, such as size_t for CL_MEM_SIZE.
    // The status is not looked at, so a refused query gives a zero value.
    template <typename T>
    T MemInfo(cl_mem mem, cl_mem_info what) const
    {
        T value{};
        getMemObjectInfo(mem, what, sizeof(value), &value, nullptr);
        return value;
    }
};

// What the code under test asked of the driver, in call order.
struct Recorded {
    // Refused imports are listed as well, with a null result. The descriptor is -1 when no memory
    // pointer was passed.
    struct Import {
        cl_mem_flags flags;
        size_t size;
        int fd;
        cl_mem result;
    };
    struct SubBuffer {
        cl_mem parent;
        cl_mem_flags flags;
        size_t origin;
        size_t size;
        cl_mem result;
    };
    // Only the position and the byte count are kept, not the value. The entry is made before the
    // driver answers, so refused arguments appear too.
    struct KernelArg {
        cl_uint index;
        size_t size;
    };
    struct Launch {
        cl_uint workDim;
        std::vector<size_t> global;
        std::vector<size_t> local;  // empty: left to the implementation
        bool eventRequested;
    };
    std::vector<Import> imports;
    std::vector<SubBuffer> subBuffers;
    std::vector<cl_mem> buffers;  // clCreateBuffer results
    std::vector<cl_mem> images;
    std::vector<cl_mem> releases;
    std::vector<KernelArg> kernelArgs;
    std::vector<Launch> launches;
    // The counters go up before the call is forwarded and count attempts, not successes.
    int flushes = 0;
    int waits = 0;
    int eventReleases = 0;
    int finishes = 0;
    int reads = 0;
    std::vector<cl_ulong> profilingValues;  // in query order

    // Covers creating and releasing memory objects only. Launches, arguments, flushes and reads
    // are not in the sum, so zero does not mean that nothing was launched.
    size_t OpenCLCalls() const
    {
        return imports.size() + subBuffers.size() + buffers.size() + images.size() + releases.size();
    }
};

// The driver entries the recorder forwards to.
// clang-format off
#define GPUMEM_RECORDED_ENTRIES(X) \
    X(clImportMemoryARM) \
    X(clCreateSubBuffer) \
    X(clCreateBuffer) \
    X(clCreateImage) \
    X(clReleaseMemObject) \
    X(clSetKernelArg) \
    X(clEnqueueNDRangeKernel) \
    X(clFlush) \
    X(clWaitForEvents) \
    X(clReleaseEvent) \
    X(clFinish) \
    X(clEnqueueReadBuffer) \
    X(clGetEventProfilingInfo)
// clang-format on

struct RecorderTargets {
// Gives each listed entry a pointer of its exact type under its own name; for clFlush the line
// becomes a null pointer named clFlush with that function's signature.
#define GPUMEM_TARGET(name) decltype(&::name) name = nullptr;
    GPUMEM_RECORDED_ENTRIES(GPUMEM_TARGET)
#undef GPUMEM_TARGET
};

// The loader's table holds plain function pointers, so the recorder is one
// per process; a test installs it on its loader before the code under test
// stores any object (owned objects keep the release entry they were stored
// with).
class Recorder {
public:
    // The loader must be loaded already and must not carry these forwarders yet: installing twice
    // on one table would save a forwarder as its own target, and the next call would recurse
    // without end. The totals restart at zero with each installation.
    explicit Recorder(VXC::OpenCLLoader &loader)
    {
// Inside the class the bare name means the static member below, so a new entry in the list needs a
// forwarder of the same name.
#define GPUMEM_INSTALL(name) \
    real.name = loader.name; \
    loader.name = name;
        GPUMEM_RECORDED_ENTRIES(GPUMEM_INSTALL)
#undef GPUMEM_INSTALL
        current = Recorded{};
        created = 0;
        released = 0;
    }
    // The reference stays tied to the shared state: later calls appear through it, and Forget
    // empties what it shows.
    const Recorded &Calls() const
    {
        return current;
    }
    // Forgets the calls so far; the balance below is kept.
    void Forget()
    {
        current = Recorded{};
    }
    // Objects created and released through this table since installation.
    static size_t Created()
    {
        return created;
    }
    // Counts releases the driver accepted, just as Created counts objects that came out non-null.
    // A refused call therefore leaves the balance alone.
    static size_t Released()
    {
        return released;
    }

private:
    // The memory argument is read as a pointer to an int descriptor, so only imports that pass one
    // that way may go through here.
    static cl_mem CL_API_CALL clImportMemoryARM(cl_context c, cl_mem_flags flags,
                                                const cl_import_properties_arm *properties, void *memory, size_t size,
                                                cl_int *status)
    {
        cl_mem mem = real.clImportMemoryARM(c, flags, properties, memory, size, status);
        created += mem != nullptr;
        current.imports.push_back({flags, size, memory != nullptr ? *static_cast<int *>(memory) : -1, mem});
        return mem;
    }
    // The region is read without a check, so info must point to a cl_buffer_region. It is noted
    // after the driver has answered, in order to keep the result beside it.
    static cl_mem CL_API_CALL clCreateSubBuffer(cl_mem parent, cl_mem_flags flags, cl_buffer_create_type type,
                                                const void *info, cl_int *status)
    {
        cl_mem mem = real.clCreateSubBuffer(parent, flags, type, info, status);
        created += mem != nullptr;
        const auto *region = static_cast<const cl_buffer_region *>(info);
        current.subBuffers.push_back({parent, flags, region->origin, region->size, mem});
        return mem;
    }
    static cl_mem CL_API_CALL clCreateBuffer(cl_context c, cl_mem_flags flags, size_t size, void *host, cl_int *status)
    {
        cl_mem mem = real.clCreateBuffer(c, flags, size, host, status);
        created += mem != nullptr;
        current.buffers.push_back(mem);
        return mem;
    }
    static cl_mem CL_API_CALL clCreateImage(cl_context c, cl_mem_flags flags, const cl_image_format *format,
                                            const cl_image_desc *desc, void *host, cl_int *status)
    {
        cl_mem mem = real.clCreateImage(c, flags, format, desc, host, status);
        created += mem != nullptr;
        current.images.push_back(mem);
        return mem;
    }
    // The handle is noted before the driver may destroy the object; afterwards it is only a value
    // to compare.
    static cl_int CL_API_CALL clReleaseMemObject(cl_mem mem)
    {
        current.releases.push_back(mem);
        const cl_int status = real.clReleaseMemObject(mem);
        released += status == CL_SUCCESS;
        return status;
    }
    static cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void *value)
    {
        current.kernelArgs.push_back({index, size});
        return real.clSetKernelArg(kernel, index, size, value);
    }
    static cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint workDim,
                                                     const size_t *offset, const size_t *global, const size_t *local,
                                                     cl_uint numEvents, const cl_event *waitList, cl_event *event)
    {
        // The sizes are copied, because the arrays belong to the caller and may be gone when the
        // test looks. At most three dimensions are read. A null global array is noted as zeros,
        // and a null local array leaves the list empty.
        Recorded::Launch launch{workDim, {}, {}, event != nullptr};
        for (cl_uint i = 0; i < workDim && i < 3; ++i) {
            launch.global.push_back(global != nullptr ? global[i] : 0);
            if (local != nullptr) {
                launch.local.push_back(local[i]);
            }
        }
        current.launches.push_back(launch);
        return real.clEnqueueNDRangeKernel(queue, kernel, workDim, offset, global, local, numEvents, waitList, event);
    }
    static cl_int CL_API_CALL clFlush(cl_command_queue queue)
    {
        ++current.flushes;
        return real.clFlush(queue);
    }
    static cl_int CL_API_CALL clWaitForEvents(cl_uint count, const cl_event *events)
    {
        ++current.waits;
        return real.clWaitForEvents(count, events);
    }
    static cl_int CL_API_CALL clReleaseEvent(cl_event event)
    {
        ++current.eventReleases;
        return real.clReleaseEvent(event);
    }
    static cl_int CL_API_CALL clFinish(cl_command_queue queue)
    {
        ++current.finishes;
        return real.clFinish(queue);
    }
    static cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue queue, cl_mem mem, cl_bool blocking, size_t offset,
                                                  size_t size, void *dst, cl_uint numEvents, const cl_event *waitList,
                                                  cl_event *event)
    {
        ++current.reads;
        return real.clEnqueueReadBuffer(queue, mem, blocking, offset, size, dst, numEvents, waitList, event);
    }
    // The value is read after the driver has written it, and as a cl_ulong, the type of OpenCL's
    // profiling timestamps.
    static cl_int CL_API_CALL clGetEventProfilingInfo(cl_event event, cl_profiling_info what, size_t size, void *value,
                                                      size_t *sizeRet)
    {
        const cl_int status = real.clGetEventProfilingInfo(event, what, size, value, sizeRet);
        current.profilingValues.push_back(value != nullptr ? *static_cast<cl_ulong *>(value) : 0);
        return status;
    }

    // Inline statics give the whole program one instance even if several sources include this
    // header. They have no lock, so recorded calls must come from one thread at a time.
    static inline RecorderTargets real;
    static inline Recorded current;
    static inline size_t created = 0;
    static inline size_t released = 0;
};

}  // namespace gpumem_test

#endif
