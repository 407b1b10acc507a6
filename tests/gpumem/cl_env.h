// A real OpenCL context for the memory-object tests: the library's loader
// opens the driver adapter from the host root, and the context lives on the
// system's implementation. A recorder can be put into the loader's table: it
// forwards every memory-object call to the driver and notes what was asked,
// so a test sees which calls the code under test made and that every object
// it created was released.
#ifndef ORVEX_TEST_GPUMEM_CL_ENV_H
#define ORVEX_TEST_GPUMEM_CL_ENV_H

#include <cstdio>
#include <string>
#include <vector>

#include "orvex/opencl_loader.h"
#include "orvex_cl_adapter.h"

namespace gpumem_test {

struct ClEnv {
    VXC::OpenCLLoader loader;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    decltype(&::orvexClAdapterLiveImports) liveImports = nullptr;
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
        liveImports =
            reinterpret_cast<decltype(liveImports)>(loader.library->GetSymbolAddress("orvexClAdapterLiveImports"));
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
        return context != nullptr && loader.clImportMemoryARM != nullptr && liveImports != nullptr &&
               getMemObjectInfo != nullptr;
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
    std::vector<Import> imports;
    std::vector<SubBuffer> subBuffers;
    std::vector<cl_mem> buffers;  // clCreateBuffer results
    std::vector<cl_mem> images;
    std::vector<cl_mem> releases;

    size_t OpenCLCalls() const
    {
        return imports.size() + subBuffers.size() + buffers.size() + images.size() + releases.size();
    }
};

// The driver entries the recorder forwards to.
struct RecorderTargets {
    decltype(&::clImportMemoryARM) import = nullptr;
    decltype(&::clCreateSubBuffer) subBuffer = nullptr;
    decltype(&::clCreateBuffer) buffer = nullptr;
    decltype(&::clCreateImage) image = nullptr;
    decltype(&::clReleaseMemObject) release = nullptr;
    RecorderTargets &operator=(const VXC::OpenCLLoader &l)
    {
        import = l.clImportMemoryARM;
        subBuffer = l.clCreateSubBuffer;
        buffer = l.clCreateBuffer;
        image = l.clCreateImage;
        release = l.clReleaseMemObject;
        return *this;
    }
};

// The loader's table holds plain function pointers, so the recorder is one
// per process; a test installs it on its loader before the code under test
// stores any object (owned objects keep the release entry they were stored
// with).
class Recorder {
public:
    explicit Recorder(VXC::OpenCLLoader &loader)
    {
        real_ = loader;
        current_ = Recorded{};
        created_ = 0;
        released_ = 0;
        loader.clImportMemoryARM = Import;
        loader.clCreateSubBuffer = SubBuffer;
        loader.clCreateBuffer = Buffer;
        loader.clCreateImage = Image;
        loader.clReleaseMemObject = Release;
    }
    const Recorded &Calls() const { return current_; }
    // Forgets the calls so far; the balance below is kept.
    void Forget() { current_ = Recorded{}; }
    // Objects created and released through this table since installation.
    static size_t Created() { return created_; }
    static size_t Released() { return released_; }

private:
    static cl_mem CL_API_CALL Import(cl_context c, cl_mem_flags flags, const cl_import_properties_arm *properties,
                                     void *memory, size_t size, cl_int *status)
    {
        cl_mem mem = real_.import(c, flags, properties, memory, size, status);
        created_ += mem != nullptr;
        current_.imports.push_back({flags, size, memory != nullptr ? *static_cast<int *>(memory) : -1, mem});
        return mem;
    }
    static cl_mem CL_API_CALL SubBuffer(cl_mem parent, cl_mem_flags flags, cl_buffer_create_type type, const void *info,
                                        cl_int *status)
    {
        cl_mem mem = real_.subBuffer(parent, flags, type, info, status);
        created_ += mem != nullptr;
        const auto *region = static_cast<const cl_buffer_region *>(info);
        current_.subBuffers.push_back({parent, flags, region->origin, region->size, mem});
        return mem;
    }
    static cl_mem CL_API_CALL Buffer(cl_context c, cl_mem_flags flags, size_t size, void *host, cl_int *status)
    {
        cl_mem mem = real_.buffer(c, flags, size, host, status);
        created_ += mem != nullptr;
        current_.buffers.push_back(mem);
        return mem;
    }
    static cl_mem CL_API_CALL Image(cl_context c, cl_mem_flags flags, const cl_image_format *format,
                                    const cl_image_desc *desc, void *host, cl_int *status)
    {
        cl_mem mem = real_.image(c, flags, format, desc, host, status);
        created_ += mem != nullptr;
        current_.images.push_back(mem);
        return mem;
    }
    static cl_int CL_API_CALL Release(cl_mem mem)
    {
        current_.releases.push_back(mem);
        const cl_int status = real_.release(mem);
        released_ += status == CL_SUCCESS;
        return status;
    }

    static inline RecorderTargets real_;
    static inline Recorded current_;
    static inline size_t created_ = 0;
    static inline size_t released_ = 0;
};

inline std::string Hex(const void *p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

}  // namespace gpumem_test

#endif
