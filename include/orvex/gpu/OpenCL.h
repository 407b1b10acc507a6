/// @file
/// The GPU compute runtime: one device, one context, one in-order queue, the
/// built programs with a kernel cache, work-group size selection with a tuned
/// table, kernel dispatch and the memory-object allocator. The virtual slot
/// order and the layouts of WorkGroup and Arg are interfaces of kernel
/// modules.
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

/// Name of the system property of the profiler switch (not read).
ORVEX_EXPORT extern const char *g_openclProfilerProp;

/// The GPU runtime, the logger and their helpers.
namespace VXC {

/// Short English text of an OpenCL status, "Unknown error code" for others.
ORVEX_EXPORT std::string OpenCLErrToString(int code);

/// The runtime object. InitOpencl builds the process-wide one, which a raw2x
/// object reaches through GetOpenCL(); a kernel author may also make one and
/// bring it up with Init, SetAllocator and BuildCLFile.
///
/// Thread rules: Init, Release and BuildCLFile lock against each other, and
/// the kernel cache and the last launch have locks of their own; everything
/// else, Call included (it sets the arguments of a cached kernel), expects
/// one thread at a time. Each method logs its own failure.
class ORVEX_EXPORT OpenCL {
public:
    /// Launch geometry.
    struct WorkGroup {
        size_t workDim;                  ///< 1 to 3
        uint64_t reserved;               ///< not read
        const size_t *globalWorkOffset;  ///< may be null
        const size_t *globalWorkSize;    ///< workDim sizes
        const size_t *localWorkSize;     ///< null: the implementation chooses
    };

    /// What an Arg holds, and so how Call sets it (Arg::type). A scalar is
    /// passed by its width alone: the names say what each kind usually
    /// carries (a double goes as either 8-byte kind); which type a kernel
    /// reads is the kernel's.
    enum ArgKind : int32_t {
        kHostAddress = 1,   ///< value.ptr: a CPU address in a host buffer; size, memFlags, isIon
        kBufferHandle = 2,  ///< value.ptr: an nxa_ibuf*; size, memFlags, isIon
        kInt32 = 3,         ///< 4 bytes
        kUint32 = 4,        ///< 4 bytes
        kInt64 = 5,         ///< 8 bytes
        kFloat = 6,         ///< 4 bytes
        kInt16 = 7,         ///< 2 bytes
        kUint64 = 8,        ///< 8 bytes
        kImage = 9,         ///< an image over buffer (value.ptr: its host pointer)
    };

    /// One kernel argument, 64 bytes.
    struct Arg {
        int32_t type;  ///< an ArgKind
        /// The value: the address for the memory kinds, else the scalar.
        union {
            void *ptr;               ///< kHostAddress, kBufferHandle, kImage
            int16_t i16;             ///< kInt16
            uint16_t u16;            ///< kInt16, unsigned
            int32_t i32;             ///< kInt32
            uint32_t u32;            ///< kUint32
            int64_t i64;             ///< kInt64
            uint64_t u64;            ///< kUint64
            float f32;               ///< kFloat
            double f64;              ///< kInt64 or kUint64
            unsigned char bytes[8];  ///< the raw bytes
        } value;
        /// What the memory kinds need besides the address.
        union {
            /// kHostAddress and kBufferHandle.
            struct {
                int32_t size;       ///< bytes of plain host memory to wrap
                uint64_t memFlags;  ///< cl_mem_flags of the memory object
                bool isIon;         ///< shared (dma-buf) memory, imported without a copy
            };
            /// kImage.
            struct {
                cl_mem buffer;                ///< the buffer the image is made over; required
                cl_image_format imageFormat;  ///< channel order and type
                uint32_t imageType;           ///< a cl_mem_object_type
                int32_t width;                ///< pixels
                int32_t height;               ///< rows
                int32_t rowPitch;             ///< bytes per row
                uint64_t imageFlags;          ///< cl_mem_flags of the image
                uint64_t arraySize;           ///< images in an image array
            };
        };
    };

    /// A runtime that is not up yet.
    OpenCL();
    /// Release().
    virtual ~OpenCL();
    OpenCL(const OpenCL &) = delete;             ///< not copyable
    OpenCL &operator=(const OpenCL &) = delete;  ///< not copyable

    /// Brings the runtime up on `loader`: loads it, takes the first GPU
    /// device, reads its limits, makes the context and the in-order queue
    /// (with profiling when `enableProfiling`) and finds the import entry.
    /// Takes ownership of `loader` whatever the result, unless the runtime
    /// is up already (then true at once, and the caller keeps `loader`).
    /// @return true when up; false for a null loader or a failed step.
    virtual bool Init(OpenCLLoader *loader, bool enableProfiling);
    /// Chooses local sizes: for `primaryDim` (dimension 1 when dimension 0
    /// allows only 1) its largest divisor within the device's limit; 1 in
    /// the others, or, on a device that takes several, the largest divisor
    /// that keeps the group within the device's work-group size.
    /// @return false for null arrays, workDim 0 or primaryDim >= workDim.
    virtual bool GetLocalWorkSizes(const size_t *globalWorkSizes, size_t *localWorkSizes, size_t workDim,
                                   size_t primaryDim) const;
    /// True when each local size divides its global size and stays within
    /// it and the device's limit, and their product within the device's
    /// work-group size; false (logged) at the first that does not.
    virtual bool CheckLocalWorkSizes(const size_t *globalWorkSizes, const size_t *localWorkSizes, size_t workDim) const;
    /// Every local size the device accepts for these global sizes: the
    /// combinations of their divisors within the device's limits, workDim
    /// entries each, one after the other; empty for bad arguments or more
    /// than 3 dimensions.
    virtual std::vector<size_t> GetAvailableLocalWorkSizes(const size_t *globalWorkSizes, size_t workDim) const;
    /// Writes the CPU's cache lines of the registered buffer holding `ptr`
    /// back, before the device reads it. True for a null `ptr`; false
    /// without an allocator or when the host's flush fails.
    virtual bool Flush(const void *ptr) const;
    /// Flushes through the handle itself; false without an allocator or
    /// when the handle fails.
    virtual bool Flush(nxa_ibuf &ibuf) const;
    /// Discards the CPU's cache lines of the registered buffer holding
    /// `ptr`, before the CPU reads what the device wrote. True for a null
    /// `ptr`; false without an allocator or when the host's call fails.
    virtual bool Invalidate(const void *ptr) const;
    /// Invalidates through the handle itself; false without an allocator or
    /// when the handle fails.
    virtual bool Invalidate(nxa_ibuf &ibuf) const;
    /// Builds `program` for the device; on failure the build log is logged.
    virtual bool BuildProgram(cl_program program);
    /// Reads the finished launch's profiling times from `event`, keeps its
    /// run time for GetKernelDuration and logs them with the sizes.
    virtual void Profiling(const std::string &kernelName, const WorkGroup &workGroup, const size_t *globalWorkSizes,
                           const size_t *localWorkSizes, cl_event event);

    /// Releases everything the runtime holds (kernels, programs, queue,
    /// context, device, allocator, loader); it can be brought up again.
    void Release();
    /// Hands `allocator` the loader and initialises it with the host's
    /// record (copied). Takes ownership of `allocator` on success only.
    /// @return false for a null allocator or when its Init fails.
    bool SetAllocator(Allocator *allocator, nxa_algo_mem_allocator_t *memAllocator);
    /// When on, Call waits for each kernel to finish (always on while
    /// profiling).
    void SetSyncEnabled(bool enabled);
    /// The runtime's context, owned by it; null before Init.
    cl_context GetContext();
    /// The runtime's in-order queue, owned by it; null before Init.
    cl_command_queue GetQueueGPU();
    /// One of the built programs (the only one when one file was built),
    /// owned by the runtime; null when none.
    cl_program GetProgram();
    /// Builds the program of `path`, a ".cl" source or a ".bin" binary,
    /// once per path; it becomes the program Call takes kernels from. A
    /// failed build is forgotten, so a later call tries again.
    /// @return true when built, now or before.
    bool BuildCLFile(const std::string &path);
    /// Builds the source file `path` (replacing a program of that path);
    /// BuildCLFile's step for ".cl".
    bool BuildSource(const std::string &path);
    /// Builds the device binary file `path` (replacing a program of that
    /// path); BuildCLFile's step for ".bin".
    bool BuildBinary(const std::string &path);
    /// Writes the device binary of the program built from `sourcePath` to
    /// `binaryPath`. False when there is no such program, it has no
    /// kernels, or the file cannot be written whole.
    bool SaveBinary(const std::string &sourcePath, const std::string &binaryPath) const;
    /// The kernel `kernelName`, made from `program` on its first request and
    /// cached by name; owned by the runtime. `status` is set to the
    /// driver's status when the kernel is made.
    /// @return the kernel, or null.
    cl_kernel GetKernelByName(cl_program program, std::string kernelName, int &status);

    /// The divisors of `value` not above `maxFactor`, largest first; empty
    /// when either is 0.
    static std::vector<size_t> GetFactors(size_t value, size_t maxFactor);
    /// Per dimension, the divisors of its global size within the device's
    /// limit (at least {1}).
    std::vector<std::vector<size_t>> GetAllFactors(const size_t *globalWorkSizes, size_t workDim) const;
    /// When the tuned table has an entry for `kernelName` of workDim sizes
    /// and the launch has global sizes: writes the entry to
    /// `localWorkSizes`, the global sizes rounded up to multiples of it to
    /// `globalWorkSizes`, and returns true. False otherwise.
    bool GetLocalWorkSizeFromMap(const std::string &kernelName, const WorkGroup &workGroup, size_t *localWorkSizes,
                                 size_t *globalWorkSizes);
    /// Adds a tuned entry (the sizes sign-extended); false when the kernel
    /// has one already.
    bool InsertOpenCLProfiling2DInfo(std::string kernelName, std::vector<int> &localWorkSizes);
    /// True when `size` bytes fit in the device's local memory.
    bool IsKernelLocalMemSizeValid(size_t size);
    /// The device's largest work-item size in dimension `dim`; 0 for a
    /// dimension it does not report, and before Init.
    size_t GetMaxWorkItemSizes(size_t dim) const;

    /// Launches the kernel `kernelName` of the program BuildCLFile built
    /// last: sets each argument (memory objects come from the allocator and
    /// stay cached until Finish), takes the local size from the tuned table
    /// when it has the kernel (the global size rounded up to a multiple of
    /// it, so the kernel must ignore work-items past its range), enqueues
    /// and flushes; with sync on, waits for it too.
    /// @return true once launched (and, with sync, finished); false for no
    ///         arguments, an empty name or a failed step.
    bool Call(const std::string &kernelName, const WorkGroup &workGroup, const Arg *args, size_t numArgs);
    /// The last profiled launch's run time in microseconds; 0 before one.
    uint64_t GetKernelDuration() const;
    /// Waits for the queue, then the allocator releases what it cached.
    bool Finish();
    /// Waits for the queue, reads `size` bytes of `mem` into `dst`, then the
    /// allocator releases what it cached; true when read.
    bool FinishAndReadBuffer(void *dst, size_t size, cl_mem mem);
    /// The driver's read of `mem` on the runtime's queue; true on success.
    bool clEnqueueReadBuffer(cl_bool blocking, size_t offset, size_t size, void *dst, cl_mem mem, cl_uint numEvents,
                             const cl_event *waitList, cl_event *event);
    /// Finish(), then Invalidate(ptr); true at once for a null `ptr`.
    bool FinishAndInvalidate(const void *ptr);
    /// Finish(), then Invalidate(ibuf).
    bool FinishAndInvalidate(nxa_ibuf &ibuf);
    /// A memory object over `ptr` that the caller owns and gives back with
    /// ReleaseMemObj: with `isIon`, the registered shared buffer holding
    /// `ptr` imported whole without a copy; otherwise `size` bytes of plain
    /// host memory wrapped. Null on failure.
    cl_mem GetMemObj(void *ptr, int size, cl_mem_flags memFlags, bool isIon);
    /// The handle's buffer imported without a copy (a sub-buffer of its
    /// imported allocation when it lies at an offset); the caller owns it
    /// and gives it back with ReleaseMemObj. Null on failure.
    cl_mem GetMemObj(const nxa_ibuf *ibuf, int size, cl_mem_flags memFlags);
    /// Gives back an object of GetMemObj; false for null, without an
    /// allocator, or when the driver refuses.
    bool ReleaseMemObj(cl_mem mem);
    /// Waits until nothing enqueued on the queue can still run: clFinish, or
    /// when that fails, the most recent launch's event (the queue is in
    /// order). False when neither can be waited for: the device may still
    /// write into the buffers of that work. True without a queue.
    bool Drain();

private:
    // Reaches the allocator of a runtime kept up between frames.
    friend class KeptImports;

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
    std::mutex mutex;                                                ///< Init, Release, BuildCLFile
    bool initialized = false;                                        ///< Init succeeded
    std::unique_ptr<OpenCLLoader> loader;                            ///< the driver's entry points
    std::unordered_set<std::string> builtFiles;                      ///< paths BuildCLFile built
    ClHandle<cl_device_id> device;                                   ///< the GPU device
    ClHandle<cl_context> context;                                    ///< the context on it
    ClHandle<cl_command_queue> queueGPU;                             ///< the in-order queue
    std::unordered_map<std::string, ClHandle<cl_program>> programs;  ///< by file path
    bool profilingEnabled = false;                                   ///< the queue profiles
    size_t maxComputeUnits = 0;                                      ///< the device's
    size_t maxWorkGroupSize = 0;                                     ///< the device's
    size_t maxWorkItemDims = 0;                                      ///< the device's
    std::unique_ptr<size_t[]> maxWorkItemSizes;                      ///< maxWorkItemDims entries
    std::unique_ptr<Allocator> allocator;                            ///< the memory-object allocator
    bool syncEnabled = false;                                        ///< Call waits for each kernel
    std::string programFile;                                         ///< the program Call runs kernels from
    bool multiDimLocalSize = false;                                  ///< GetLocalWorkSizes sizes every dimension
    uint64_t kernelDuration = 0;                                     ///< microseconds
    std::map<std::string, ClHandle<cl_kernel>> kernels;              ///< by kernel name
    std::mutex kernelMutex;                                          ///< kernels
    std::unordered_map<std::string, std::vector<size_t>> optimizedLocalWorkSizes;  ///< the tuned table
    size_t localMemSize = 0;  ///< the device's local memory in bytes
    /// The most recent launch's event, kept until the queue is seen drained
    /// or another launch replaces it.
    ClHandle<cl_event> lastLaunch;
    std::mutex launchMutex;  ///< lastLaunch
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
