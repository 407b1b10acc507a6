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
#include "orvex_cl_entry_points.h"

namespace gpumem_test {

struct ClEnv {
    VXC::OpenCLLoader loader;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    decltype(&::clGetMemObjectInfo) getMemObjectInfo = nullptr;

    ClEnv()
    {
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
    ~ClEnv()
    {
        if (context != nullptr) {
            loader.clReleaseContext(context);
        }
    }
    ClEnv(const ClEnv &) = delete;
    ClEnv &operator=(const ClEnv &) = delete;

    bool Ready() const
    {
        return context != nullptr && loader.clImportMemoryARM != nullptr && getMemObjectInfo != nullptr;
    }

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
    int flushes = 0;
    int waits = 0;
    int eventReleases = 0;
    int finishes = 0;
    int reads = 0;
    std::vector<cl_ulong> profilingValues;  // in query order

    size_t OpenCLCalls() const
    {
        return imports.size() + subBuffers.size() + buffers.size() + images.size() + releases.size();
    }
};

// The driver entries the recorder forwards to (prototypes and forwarding
// from orvex_cl_entry_points.h).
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
    explicit Recorder(VXC::OpenCLLoader &loader)
    {
#define GPUMEM_INSTALL(name) \
    real.name = loader.name; \
    loader.name = name;
        GPUMEM_RECORDED_ENTRIES(GPUMEM_INSTALL)
#undef GPUMEM_INSTALL
        current = Recorded{};
        created = 0;
        released = 0;
    }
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
    static size_t Released()
    {
        return released;
    }

private:
    static ORVEX_CL_DEFINE(clImportMemoryARM)
    {
        cl_mem mem = real.clImportMemoryARM ORVEX_CL_ARGS(clImportMemoryARM);
        created += mem != nullptr;
        current.imports.push_back({flags, size, memory != nullptr ? *static_cast<int *>(memory) : -1, mem});
        return mem;
    }
    static ORVEX_CL_DEFINE(clCreateSubBuffer)
    {
        cl_mem mem = real.clCreateSubBuffer ORVEX_CL_ARGS(clCreateSubBuffer);
        created += mem != nullptr;
        const auto *region = static_cast<const cl_buffer_region *>(buffer_create_info);
        current.subBuffers.push_back({buffer, flags, region->origin, region->size, mem});
        return mem;
    }
    static ORVEX_CL_DEFINE(clCreateBuffer)
    {
        cl_mem mem = real.clCreateBuffer ORVEX_CL_ARGS(clCreateBuffer);
        created += mem != nullptr;
        current.buffers.push_back(mem);
        return mem;
    }
    static ORVEX_CL_DEFINE(clCreateImage)
    {
        cl_mem mem = real.clCreateImage ORVEX_CL_ARGS(clCreateImage);
        created += mem != nullptr;
        current.images.push_back(mem);
        return mem;
    }
    static ORVEX_CL_DEFINE(clReleaseMemObject)
    {
        current.releases.push_back(memobj);
        const cl_int status = real.clReleaseMemObject ORVEX_CL_ARGS(clReleaseMemObject);
        released += status == CL_SUCCESS;
        return status;
    }
    static ORVEX_CL_DEFINE(clSetKernelArg)
    {
        current.kernelArgs.push_back({arg_index, arg_size});
        return real.clSetKernelArg ORVEX_CL_ARGS(clSetKernelArg);
    }
    static ORVEX_CL_DEFINE(clEnqueueNDRangeKernel)
    {
        Recorded::Launch launch{work_dim, {}, {}, event != nullptr};
        for (cl_uint i = 0; i < work_dim && i < 3; ++i) {
            launch.global.push_back(global_work_size != nullptr ? global_work_size[i] : 0);
            if (local_work_size != nullptr) {
                launch.local.push_back(local_work_size[i]);
            }
        }
        current.launches.push_back(launch);
        return real.clEnqueueNDRangeKernel ORVEX_CL_ARGS(clEnqueueNDRangeKernel);
    }
    // Entries whose calls are only counted, with the member of Recorded that
    // counts them.
#define GPUMEM_COUNTED_ENTRIES(X)    \
    X(clFlush, flushes)              \
    X(clWaitForEvents, waits)        \
    X(clReleaseEvent, eventReleases) \
    X(clFinish, finishes)            \
    X(clEnqueueReadBuffer, reads)
#define GPUMEM_COUNTED(name, counter)         \
    static ORVEX_CL_DEFINE(name)              \
    {                                         \
        ++current.counter;                    \
        return real.name ORVEX_CL_ARGS(name); \
    }
    GPUMEM_COUNTED_ENTRIES(GPUMEM_COUNTED)
#undef GPUMEM_COUNTED
#undef GPUMEM_COUNTED_ENTRIES
    static ORVEX_CL_DEFINE(clGetEventProfilingInfo)
    {
        const cl_int status = real.clGetEventProfilingInfo ORVEX_CL_ARGS(clGetEventProfilingInfo);
        current.profilingValues.push_back(param_value != nullptr ? *static_cast<cl_ulong *>(param_value) : 0);
        return status;
    }

    static inline RecorderTargets real;
    static inline Recorded current;
    static inline size_t created = 0;
    static inline size_t released = 0;
};

}  // namespace gpumem_test

#endif
