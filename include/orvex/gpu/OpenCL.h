// The GPU compute runtime: one device, one context, one in-order queue, the
// built programs with a kernel cache, work-group size selection with a tuned
// table, kernel dispatch and the memory-object allocator. The virtual slot
// order and the layouts of WorkGroup and Arg are interfaces of kernel
// modules.
#ifndef ORVEX_OPENCL_H
#define ORVEX_OPENCL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvex/gpu/allocator.h"
#include "orvex/gpu/cl_api.h"
#include "orvex/gpu/cl_handle.h"
#include "orvex/gpu/opencl_loader.h"

// Name of the system property of the profiler switch (not read).
ORVEX_EXPORT extern const char *g_openclProfilerProp;

namespace VXC {

// Short English text of an OpenCL status, "Unknown error code" for others.
ORVEX_EXPORT std::string OpenCLErrToString(int code);

class ORVEX_EXPORT OpenCL {
public:
    // Launch geometry.
    struct WorkGroup {
        size_t workDim;  // 1 to 3
        uint64_t reserved;
        const size_t *globalWorkOffset;  // may be null
        const size_t *globalWorkSize;
        const size_t *localWorkSize;  // null: the implementation chooses
    };

    // What an Arg holds, and so how Call sets it (Arg::type). A scalar is
    // passed by its width alone: the names say what each kind usually
    // carries (a double goes as either 8-byte kind); which type a kernel
    // reads is the kernel's.
    enum ArgKind : int32_t {
        kHostAddress = 1,   // value.ptr: a CPU address in a host buffer; size, memFlags, isIon
        kBufferHandle = 2,  // value.ptr: an nxa_ibuf*; size, memFlags, isIon
        kInt32 = 3,         // 4 bytes
        kUint32 = 4,        // 4 bytes
        kInt64 = 5,         // 8 bytes
        kFloat = 6,         // 4 bytes
        kInt16 = 7,         // 2 bytes
        kUint64 = 8,        // 8 bytes
        kImage = 9,         // an image over buffer (value.ptr: its host pointer)
    };

    // One kernel argument.
    struct Arg {
        int32_t type;  // an ArgKind
        union {
            void *ptr;
            int16_t i16;
            uint16_t u16;
            int32_t i32;
            uint32_t u32;
            int64_t i64;
            uint64_t u64;
            float f32;
            double f64;
            unsigned char bytes[8];
        } value;
        union {
            struct {  // kHostAddress and kBufferHandle
                int32_t size;
                uint64_t memFlags;
                bool isIon;
            };
            struct {  // kImage
                cl_mem buffer;
                cl_image_format imageFormat;
                uint32_t imageType;
                int32_t width;
                int32_t height;
                int32_t rowPitch;
                uint64_t imageFlags;
                uint64_t arraySize;
            };
        };
    };

    OpenCL();
    virtual ~OpenCL();
    OpenCL(const OpenCL &) = delete;
    OpenCL &operator=(const OpenCL &) = delete;

    // Takes ownership of loader (unless already initialised).
    virtual bool Init(OpenCLLoader *loader, bool enableProfiling);
    virtual bool GetLocalWorkSizes(const size_t *globalWorkSizes, size_t *localWorkSizes, size_t workDim,
                                   size_t primaryDim) const;
    virtual bool CheckLocalWorkSizes(const size_t *globalWorkSizes, const size_t *localWorkSizes, size_t workDim) const;
    virtual std::vector<size_t> GetAvailableLocalWorkSizes(const size_t *globalWorkSizes, size_t workDim) const;
    virtual bool Flush(const void *ptr) const;
    virtual bool Flush(nxa_ibuf &ibuf) const;
    virtual bool Invalidate(const void *ptr) const;
    virtual bool Invalidate(nxa_ibuf &ibuf) const;
    virtual bool BuildProgram(cl_program program);
    virtual void Profiling(const std::string &kernelName, const WorkGroup &workGroup, const size_t *globalWorkSizes,
                           const size_t *localWorkSizes, cl_event event);

    // Context and programs.
    void Release();
    // Takes ownership of allocator on success only.
    bool SetAllocator(Allocator *allocator, nxa_algo_mem_allocator_t *memAllocator);
    void SetSyncEnabled(bool enabled);
    cl_context GetContext();
    cl_command_queue GetQueueGPU();
    cl_program GetProgram();
    bool BuildCLFile(const std::string &path);
    bool BuildSource(const std::string &path);
    bool BuildBinary(const std::string &path);
    bool SaveBinary(const std::string &sourcePath, const std::string &binaryPath) const;
    cl_kernel GetKernelByName(cl_program program, std::string kernelName, int &status);

    // Work-group sizes.
    static std::vector<size_t> GetFactors(size_t value, size_t maxFactor);
    std::vector<std::vector<size_t>> GetAllFactors(const size_t *globalWorkSizes, size_t workDim) const;
    bool GetLocalWorkSizeFromMap(const std::string &kernelName, const WorkGroup &workGroup, size_t *localWorkSizes,
                                 size_t *globalWorkSizes);
    bool InsertOpenCLProfiling2DInfo(std::string kernelName, std::vector<int> &localWorkSizes);
    bool IsKernelLocalMemSizeValid(size_t size);
    size_t GetMaxWorkItemSizes(size_t dim) const;

    // Dispatch, completion and memory objects.
    bool Call(const std::string &kernelName, const WorkGroup &workGroup, const Arg *args, size_t numArgs);
    uint64_t GetKernelDuration() const;
    bool Finish();
    bool FinishAndReadBuffer(void *dst, size_t size, cl_mem mem);
    bool clEnqueueReadBuffer(cl_bool blocking, size_t offset, size_t size, void *dst, cl_mem mem, cl_uint numEvents,
                             const cl_event *waitList, cl_event *event);
    bool FinishAndInvalidate(const void *ptr);
    bool FinishAndInvalidate(nxa_ibuf &ibuf);
    // Caller-owned objects, given back with ReleaseMemObj.
    cl_mem GetMemObj(void *ptr, int size, cl_mem_flags memFlags, bool isIon);
    cl_mem GetMemObj(const nxa_ibuf *ibuf, int size, cl_mem_flags memFlags);
    bool ReleaseMemObj(cl_mem mem);
    // Waits until nothing enqueued on the queue can still run: clFinish, or
    // when that fails, the most recent launch's event (the queue is in
    // order). False when neither can be waited for: the device may still
    // write into the buffers of that work. True without a queue.
    bool Drain();
    // For a runtime kept up between frames (see NxAllocator): releases the
    // allocator's cached objects of addresses in [start, start + size), and
    // its imported parents other than those of keptShareIds. No-ops on an
    // allocator of another kind.
    void ReleaseImportsIn(const void *start, size_t size);
    void ReleaseParentsExcept(const int32_t *keptShareIds, size_t count);

private:
    // Init's steps, in order; each logs its own failure.
    ORVEX_LOCAL bool FindGpu(cl_platform_id &platform);
    ORVEX_LOCAL bool ReadLimits();
    ORVEX_LOCAL bool CreateContext(cl_platform_id platform);
    ORVEX_LOCAL bool CreateQueue(bool enableProfiling);
    ORVEX_LOCAL bool FindImportEntry(cl_platform_id platform);
    // Call's steps, in order; each logs its own failure.
    ORVEX_LOCAL cl_kernel FindKernel(const std::string &kernelName);
    ORVEX_LOCAL bool SetArgument(cl_kernel kernel, cl_uint index, const Arg &arg);
    ORVEX_LOCAL bool Enqueue(cl_kernel kernel, const WorkGroup &workGroup, const size_t *globalWorkSizes,
                             const size_t *localWorkSizes, ClHandle<cl_event> &event);
    ORVEX_LOCAL bool WaitIfSynchronous(const std::string &kernelName, const WorkGroup &workGroup,
                                       const size_t *globalWorkSizes, const size_t *localWorkSizes,
                                       ClHandle<cl_event> &event);

protected:
    std::mutex mutex;  // Init, Release, BuildCLFile
    bool initialized = false;
    std::unique_ptr<OpenCLLoader> loader;
    std::unordered_set<std::string> builtFiles;
    ClHandle<cl_device_id> device;
    ClHandle<cl_context> context;
    ClHandle<cl_command_queue> queueGPU;
    std::unordered_map<std::string, ClHandle<cl_program>> programs;  // by file path
    bool profilingEnabled = false;
    size_t maxComputeUnits = 0;
    size_t maxWorkGroupSize = 0;
    size_t maxWorkItemDims = 0;
    std::unique_ptr<size_t[]> maxWorkItemSizes;  // maxWorkItemDims entries
    std::unique_ptr<Allocator> allocator;
    bool syncEnabled = false;
    std::string programFile;  // the program Call runs kernels from
    bool multiDimLocalSize = false;
    uint64_t kernelDuration = 0;                         // microseconds
    std::map<std::string, ClHandle<cl_kernel>> kernels;  // by kernel name
    std::mutex kernelMutex;                              // kernels
    std::unordered_map<std::string, std::vector<size_t>> optimizedLocalWorkSizes;
    size_t localMemSize = 0;
    // The most recent launch's event, kept until the queue is seen drained
    // or another launch replaces it.
    ClHandle<cl_event> lastLaunch;
    std::mutex launchMutex;  // lastLaunch
};

static_assert(sizeof(OpenCL::WorkGroup) == 40, "WorkGroup layout");
static_assert(offsetof(OpenCL::WorkGroup, globalWorkOffset) == 16 &&
                  offsetof(OpenCL::WorkGroup, globalWorkSize) == 24 && offsetof(OpenCL::WorkGroup, localWorkSize) == 32,
              "WorkGroup field offsets");
static_assert(sizeof(OpenCL::Arg) == 64, "Arg is 64 bytes");
static_assert(offsetof(OpenCL::Arg, value) == 8 && offsetof(OpenCL::Arg, size) == 16 &&
                  offsetof(OpenCL::Arg, memFlags) == 24 && offsetof(OpenCL::Arg, isIon) == 32,
              "Arg memory fields");
static_assert(offsetof(OpenCL::Arg, buffer) == 16 && offsetof(OpenCL::Arg, imageFormat) == 24 &&
                  offsetof(OpenCL::Arg, imageType) == 32 && offsetof(OpenCL::Arg, width) == 36 &&
                  offsetof(OpenCL::Arg, height) == 40 && offsetof(OpenCL::Arg, rowPitch) == 44 &&
                  offsetof(OpenCL::Arg, imageFlags) == 48 && offsetof(OpenCL::Arg, arraySize) == 56,
              "Arg image fields");

}  // namespace VXC

#endif
