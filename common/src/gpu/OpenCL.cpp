// The GPU runtime object: device set-up, programs and the
// kernel cache.
#include "orvex/OpenCL.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <unordered_map>

#include "gpu_log.h"
#include "orvex/string_ext.h"
#include "status_text.h"

namespace VXC {
namespace {

// This option lets the compiler assume finite values and reorder floating-point arithmetic, so
// kernels cannot rely on NaN or infinity, nor on exact IEEE results.
const char *const kBuildOptions = "-cl-fast-relaxed-math";
constexpr cl_context_properties kPrintfBufferSize = 0x10000000;  // 256 MiB

// Kernel printf output from drivers that support it. The buffer is not
// terminated by contract, so it is copied before being printed as text.
void PrintfCallback(const char *buffer, unsigned int length, size_t complete, void *userData)
{
    (void)complete;
    (void)userData;
    // The length is passed explicitly because the text may lack a terminator; a null buffer gives
    // an empty string whatever the length says.
    const std::string text(buffer != nullptr ? buffer : "", buffer != nullptr ? length : 0);
    ORVEX_PLAIN_LOGI("output length: %d\noutput data: \n%s", static_cast<int>(length), text.c_str());
}

// unique_ptr runs its deleter for non-null pointers only, so a failed fopen does not lead to an
// fclose of null.
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

OpenCL::OpenCL() = default;

OpenCL::~OpenCL()
{
    Release();
}

// Takes ownership of the loader, and keeps it even when a later step fails, so the caller must not
// delete it after a false result from those steps. If the runtime is already initialized the call
// returns true at once and does not adopt the pointer. A failed Init can be called again, with the
// same loader or another.
bool OpenCL::Init(OpenCLLoader *newLoader, bool enableProfiling)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (initialized) {
        return true;
    }
    if (newLoader == nullptr) {
        ORVEX_PLAIN_LOGE("The input loader is nullptr.");
        return false;
    }
    // Resetting a unique_ptr to the pointer it already holds would delete the loader and keep a
    // dangling pointer, so a retry with the same loader skips this.
    if (newLoader != loader.get()) {
        loader.reset(newLoader);
    }
    OpenCLLoader &cl = *loader;
    if (!cl.Load()) {
        ORVEX_PLAIN_LOGE("%s, failed to load OpenCL library", "Init");
        return false;
    }

    cl_uint count = 0;
    // The first call asks for the number of platforms alone; the second, below, fills an array of
    // that size.
    cl_int status = cl.clGetPlatformIDs(0, nullptr, &count);
    if (status != CL_SUCCESS || count == 0) {
        LogFailedCall("Init", "clGetPlatformIDs", status);
        return false;
    }
    std::unique_ptr<cl_platform_id[]> platforms(new (std::nothrow) cl_platform_id[count]());
    if (platforms == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc platformIDs", "Init");
        return false;
    }
    status = cl.clGetPlatformIDs(count, platforms.get(), nullptr);
    if (status != CL_SUCCESS) {
        // The one failed call whose message adds the number.
        ORVEX_PLAIN_LOGE("%s, clGetPlatformIDs: %s. %d", "Init", OpenCLErrToString(status).c_str(), status);
        return false;
    }

    // Takes one GPU from the first platform that offers one. If platform 0 has just a CPU, its
    // query fails or counts 0 and the loop goes on to platform 1; the failure is not fatal unless
    // no platform is left.
    cl_platform_id platform = nullptr;
    for (cl_uint i = 0; i < count && platform == nullptr; ++i) {
        cl_uint devices = 0;
        status = cl.clGetDeviceIDs(platforms[i], CL_DEVICE_TYPE_GPU, 0, nullptr, &devices);
        if (status != CL_SUCCESS || devices < 1) {
            continue;
        }
        cl_device_id id = nullptr;
        status = cl.clGetDeviceIDs(platforms[i], CL_DEVICE_TYPE_GPU, 1, &id, nullptr);
        if (status == CL_SUCCESS) {
            device.Reset(id, cl.clReleaseDevice);
            platform = platforms[i];
        }
    }
    if (platform == nullptr) {
        LogFailedCall("Init", "clGetDeviceIDs", status);
        return false;
    }

    // OpenCL reports this size as a 64-bit cl_ulong, so it is read into that type first and then
    // converted; querying straight into a size_t would fail where size_t is narrower.
    cl_ulong localMem = 0;
    status = cl.clGetDeviceInfo(device.Get(), CL_DEVICE_LOCAL_MEM_SIZE, sizeof(localMem), &localMem, nullptr);
    localMemSize = static_cast<size_t>(localMem);
    ORVEX_LOGV("localMemSize:%zu", localMemSize);
    cl_uint computeUnits = 0;
    cl_uint dims = 0;
    // Each query runs only if the one before it succeeded, so the single test after the chain
    // covers them all and status keeps the first failure.
    if (status == CL_SUCCESS) {
        status =
            cl.clGetDeviceInfo(device.Get(), CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(computeUnits), &computeUnits, nullptr);
        maxComputeUnits = computeUnits;
    }
    if (status == CL_SUCCESS) {
        status = cl.clGetDeviceInfo(device.Get(), CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(maxWorkGroupSize),
                                    &maxWorkGroupSize, nullptr);
    }
    if (status == CL_SUCCESS) {
        status = cl.clGetDeviceInfo(device.Get(), CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, sizeof(dims), &dims, nullptr);
        maxWorkItemDims = dims;
    }
    if (status != CL_SUCCESS || maxWorkItemDims == 0) {
        LogFailedCall("Init", "clGetDeviceInfo", status);
        return false;
    }
    // The device reports one limit per dimension, so the array can be sized only after the
    // dimension count is known. GetMaxWorkItemSizes relies on the two agreeing.
    maxWorkItemSizes.reset(new (std::nothrow) size_t[maxWorkItemDims]());
    if (maxWorkItemSizes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc maxWorkItemSizes", "Init");
        return false;
    }
    status = cl.clGetDeviceInfo(device.Get(), CL_DEVICE_MAX_WORK_ITEM_SIZES, maxWorkItemDims * sizeof(size_t),
                                maxWorkItemSizes.get(), nullptr);
    if (!CallSucceeded("Init", "clGetDeviceInfo", status)) {
        return false;
    }

    // The list is made of name and value pairs and ends with a single 0. The callback and the
    // platform travel as integers because every property has that one type.
    const cl_context_properties contextProperties[] = {
        CL_CONTEXT_PLATFORM,
        reinterpret_cast<cl_context_properties>(platform),
        CL_PRINTF_CALLBACK_ARM,
        reinterpret_cast<cl_context_properties>(&PrintfCallback),
        CL_PRINTF_BUFFERSIZE_ARM,
        kPrintfBufferSize,
        0,
    };
    cl_device_id deviceId = device.Get();
    status = CL_SUCCESS;
    context.Reset(cl.clCreateContext(contextProperties, 1, &deviceId, nullptr, nullptr, &status), cl.clReleaseContext);
    ORVEX_PLAIN_LOGE("%s, context: %p", "Init", static_cast<void *>(context.Get()));
    if (!CallSucceeded("Init", "clCreateContext", status)) {
        return false;
    }

    profilingEnabled = enableProfiling;
    const cl_queue_properties queueProperties[] = {
        CL_QUEUE_PROPERTIES, enableProfiling ? static_cast<cl_queue_properties>(CL_QUEUE_PROFILING_ENABLE) : 0, 0};
    // The loader's alternative entry point is preferred when it was found; both take the same
    // arguments, so the rest of the set-up does not depend on the choice.
    auto createQueue = cl.ZelClCreateCommandQueueWithProperties != nullptr ? cl.ZelClCreateCommandQueueWithProperties
                                                                           : cl.clCreateCommandQueueWithProperties;
    status = CL_SUCCESS;
    queueGPU.Reset(createQueue(context.Get(), deviceId, queueProperties, &status), cl.clReleaseCommandQueue);
    if (!CallSucceeded("Init", "clCreateCommandQueue", status)) {
        return false;
    }

    // An extension function has to be asked for by platform, so this can happen only after a
    // platform is chosen. The address is stored in the loader, where NxAllocator reads it for its
    // imports; without it Init fails.
    cl.clImportMemoryARM = reinterpret_cast<decltype(cl.clImportMemoryARM)>(
        cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"));
    if (cl.clImportMemoryARM == nullptr) {
        ORVEX_PLAIN_LOGE("failed to load symbol: %s", "clImportMemoryARM");
        return false;
    }
    // Set last, so that a failure at an earlier step leaves the object uninitialized and the next
    // Init runs the whole sequence again.
    initialized = true;
    return true;
}

// Returns the object to a state from which Init can run again. The loader goes after the OpenCL
// handles and the allocator, because their release functions came from it and the allocator holds
// a plain pointer to it. A second call finds the handles and containers already empty, so the
// destructor may follow an explicit Release.
void OpenCL::Release()
{
    std::lock_guard<std::mutex> lock(mutex);
    {
        // Here launchMutex is taken while mutex is held; code that needs both must lock them in
        // this order, or two threads could block each other.
        std::lock_guard<std::mutex> launchLock(launchMutex);
        lastLaunch.Reset();
    }
    builtFiles.clear();
    device.Reset();
    queueGPU.Reset();
    context.Reset();
    kernels.clear();
    programs.clear();
    maxWorkItemSizes.reset();
    syncEnabled = false;
    allocator.reset();
    loader.reset();
    optimizedLocalWorkSizes.clear();
    kernelDuration = 0;
    initialized = false;
}

// Call this after Init, since the allocator is given the loader held at this moment. Ownership of
// a new allocator passes to this object only when the result is true; after a failure the caller
// still has to delete it, unless it was already the current one.
bool OpenCL::SetAllocator(Allocator *newAllocator, nxa_algo_mem_allocator_t *memAllocator)
{
    if (newAllocator == nullptr) {
        ORVEX_PLAIN_LOGE("%s, memAllocator is null", "SetAllocator");
        return false;
    }
    newAllocator->SetLoader(loader.get());
    if (!newAllocator->Init(memAllocator)) {
        ORVEX_PLAIN_LOGE("%s, allocator->Init fail.", "SetAllocator");
        return false;
    }
    // As with the loader in Init, resetting to the pointer already held would delete the allocator
    // in use.
    if (newAllocator != allocator.get()) {
        allocator.reset(newAllocator);
    }
    return true;
}

void OpenCL::SetSyncEnabled(bool enabled)
{
    syncEnabled = enabled;
}

// The handle is borrowed: it stays owned by this object, ends with Release, and must not be
// released by the caller.
cl_context OpenCL::GetContext()
{
    return context.Get();
}

cl_command_queue OpenCL::GetQueueGPU()
{
    return queueGPU.Get();
}

// Returns the first program in the container's own order, which need not be the latest one built
// when several files have been.
cl_program OpenCL::GetProgram()
{
    if (programs.empty()) {
        ORVEX_PLAIN_LOGE("%s, program is empty.", "GetProgram");
        return nullptr;
    }
    return programs.begin()->second.Get();
}

// The file's ending picks the route: "a.cl" is compiled from source, "a.bin" is loaded as a device
// binary, and other names fail. Init must have succeeded, because both routes use the loader, the
// context and the device.
bool OpenCL::BuildCLFile(const std::string &path)
{
    if (path.empty()) {
        ORVEX_PLAIN_LOGE("%s: opencl file path is null", "BuildCLFile");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // A path that was built before is reported as built without opening the file, so a changed
    // file is not picked up until Release clears the set.
    if (builtFiles.count(path) != 0) {
        return true;
    }
    builtFiles.insert(path);
    bool built = false;
    if (StringExt::EndsWith(path, ".cl")) {
        // The builders run under the mutex taken above and must not lock it themselves.
        built = BuildSource(path);
        if (!built) {
            ORVEX_PLAIN_LOGE("%s: failed to build opencl kernel from source", "BuildCLFile");
        }
    } else if (StringExt::EndsWith(path, ".bin")) {
        built = BuildBinary(path);
        if (!built) {
            ORVEX_PLAIN_LOGE("%s: failed to build opencl kernel from binary", "BuildCLFile");
        }
    } else {
        ORVEX_PLAIN_LOGE("%s: invalid opencl file %s", "BuildCLFile", path.c_str());
    }
    if (built) {
        programFile = path;
    } else {
        // Forgotten, so that a later call tries again instead of reporting a
        // program that does not exist.
        builtFiles.erase(path);
    }
    return built;
}

bool OpenCL::BuildSource(const std::string &path)
{
    if (path.empty()) {
        ORVEX_PLAIN_LOGE("%s, file path is empty", "BuildSource");
        return false;
    }
    File file(fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        ORVEX_PLAIN_LOGE("%s, failed to open file: %s", "BuildSource", path.c_str());
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    // Reading in chunks until fread returns 0 needs no file length. A 0 stands for both the end
    // and an error, which is why ferror is asked afterwards.
    while ((got = fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        text.append(chunk, got);
    }
    // A read that fails (a directory opens, but does not read) is not an
    // empty source: building it would report a program with no kernels.
    if (ferror(file.get()) != 0) {
        ORVEX_PLAIN_LOGE("%s, failed to read file: %s", "BuildSource", path.c_str());
        return false;
    }
    file.reset();
    // emplace does not replace an existing entry, so a program left from an earlier failed attempt
    // has to go first; otherwise the new one would be dropped.
    programs.erase(path);
    const char *source = text.c_str();
    cl_int status = CL_SUCCESS;
    // With null for the lengths, the driver reads the source up to its terminator, which c_str
    // supplies. A zero byte inside the file would therefore end the source there.
    cl_program program = loader->clCreateProgramWithSource(context.Get(), 1, &source, nullptr, &status);
    if (!CallSucceeded("BuildSource", "clCreateProgramWithSource", status)) {
        if (program != nullptr) {
            loader->clReleaseProgram(program);
        }
        return false;
    }
    // The map owns the program before it is built, so a failed build does not leak it. The entry
    // stays after such a failure until the next attempt erases it.
    programs.emplace(path, ClHandle<cl_program>(program, loader->clReleaseProgram));
    return BuildProgram(program);
}

bool OpenCL::BuildBinary(const std::string &path)
{
    if (path.empty()) {
        ORVEX_PLAIN_LOGE("%s, file path is empty", "BuildBinary");
        return false;
    }
    File file(fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        ORVEX_PLAIN_LOGE("%s, failed to open file: %s", "BuildBinary", path.c_str());
        return false;
    }
    // A failed seek and a failed ftell both give -1, so the one test below covers them together
    // with an empty file.
    long long length = fseek(file.get(), 0, SEEK_END) == 0 ? static_cast<long long>(ftell(file.get())) : -1;
    if (length < 1) {
        ORVEX_PLAIN_LOGE("%s: failed to seek, pos = %lld", "BuildBinary", length);
        return false;
    }
    rewind(file.get());
    const size_t size = static_cast<size_t>(length);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]());
    if (bytes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc bufferBin", "BuildBinary");
        return false;
    }
    // A short read would leave zeros in the binary the driver is given.
    if (fread(bytes.get(), 1, size, file.get()) != size) {
        ORVEX_PLAIN_LOGE("%s, failed to read file: %s", "BuildBinary", path.c_str());
        return false;
    }
    file.reset();
    // Erased for the same reason as in BuildSource: emplace would keep the older program.
    programs.erase(path);
    cl_device_id deviceId = device.Get();
    const unsigned char *binary = bytes.get();
    // Creation reports twice: binaryStatus says whether this device accepted the binary, status
    // whether the call as a whole succeeded. Both have to be CL_SUCCESS.
    cl_int binaryStatus = CL_SUCCESS;
    cl_int status = CL_SUCCESS;
    cl_program program =
        loader->clCreateProgramWithBinary(context.Get(), 1, &deviceId, &size, &binary, &binaryStatus, &status);
    if (status != CL_SUCCESS || binaryStatus != CL_SUCCESS) {
        LogFailedCall("BuildBinary", "clCreateProgramWithBinary", status);
        if (program != nullptr) {
            loader->clReleaseProgram(program);
        }
        return false;
    }
    programs.emplace(path, ClHandle<cl_program>(program, loader->clReleaseProgram));
    bytes.reset();
    // OpenCL requires a build step for a program made from a binary too, before kernels can be
    // created from it.
    return BuildProgram(program);
}

// Builds for the one device chosen in Init. True comes from the first test alone; everything after
// it fetches and logs the compiler's output for a failed build and ends in false.
bool OpenCL::BuildProgram(cl_program program)
{
    cl_device_id deviceId = device.Get();
    cl_int status = loader->clBuildProgram(program, 1, &deviceId, kBuildOptions, nullptr, nullptr);
    if (status == CL_SUCCESS) {
        return true;
    }
    LogFailedCall("BuildProgram", "clBuildProgram", status);
    size_t size = 0;
    status = loader->clGetProgramBuildInfo(program, deviceId, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    if (status != CL_SUCCESS || size == 0) {
        LogFailedCall("BuildProgram", "clGetProgramBuildInfo", status);
    }
    // The log and its terminator must make an object this process can hold;
    // past that, size + 1 would wrap or the driver be told a false size.
    if (size >= static_cast<size_t>(PTRDIFF_MAX)) {
        ORVEX_PLAIN_LOGE("%s: build log size %zu does not fit", "BuildProgram", size);
        return false;
    }
    // The extra byte, zeroed like the rest, keeps the text terminated even if the driver fills all
    // size bytes. With a size of 0 this is a one-byte empty string.
    std::unique_ptr<char[]> buildLog(new (std::nothrow) char[size + 1]());
    if (buildLog == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc buildInfo", "BuildProgram");
        return false;
    }
    status = loader->clGetProgramBuildInfo(program, deviceId, CL_PROGRAM_BUILD_LOG, size, buildLog.get(), nullptr);
    if (!CallSucceeded("BuildProgram", "clGetProgramBuildInfo", status)) {
    }
    buildLog[size] = '\0';
    ORVEX_PLAIN_LOGE("%s\n%s", "BuildProgram", buildLog.get());
    return false;
}

namespace {
// The kernel objects SaveBinary makes to check the program, released on
// every path out of it.
class KernelSlots {
public:
    // The slots start as null, so the destructor can tell which ones the driver filled. The
    // allocation may fail without throwing, so the user has to test Get before passing it on.
    KernelSlots(cl_uint count, ClHandle<cl_kernel>::ReleaseFn release) :
        slots(new (std::nothrow) cl_kernel[count]()), slotCount(count), releaseFn(release)
    {}
    ~KernelSlots()
    {
        for (cl_uint i = 0; slots != nullptr && i < slotCount; ++i) {
            if (slots[i] != nullptr) {
                releaseFn(slots[i]);
            }
        }
    }
    // A copy would release the same kernels twice.
    KernelSlots(const KernelSlots &) = delete;
    KernelSlots &operator=(const KernelSlots &) = delete;
    cl_kernel *Get() const { return slots.get(); }

private:
    std::unique_ptr<cl_kernel[]> slots;
    cl_uint slotCount;
    ClHandle<cl_kernel>::ReleaseFn releaseFn;
};
}  // namespace

// Writes the device binary of a program that BuildCLFile has already built; sourcePath is the path
// it was built under and serves as the map key, so the source file is not read again. The
// resulting file is in the form BuildBinary loads.
bool OpenCL::SaveBinary(const std::string &sourcePath, const std::string &binaryPath) const
{
    if (sourcePath.empty()) {
        ORVEX_PLAIN_LOGE("%s, source file path is empty", "SaveBinary");
        return false;
    }
    if (binaryPath.empty()) {
        ORVEX_PLAIN_LOGE("%s, binary file path is empty", "SaveBinary");
        return false;
    }
    auto found = programs.find(sourcePath);
    if (found == programs.end()) {
        ORVEX_PLAIN_LOGE("%s, program not found: %s", "SaveBinary", sourcePath.c_str());
        return false;
    }
    cl_program program = found->second.Get();
    cl_uint count = 0;
    // Creating the kernels is a check, not part of the output: it fails for a program without a
    // successful build, and a count of 0 means there is nothing worth saving.
    cl_int status = loader->clCreateKernelsInProgram(program, 0, nullptr, &count);
    if (status != CL_SUCCESS || count == 0) {
        LogFailedCall("SaveBinary", "clCreateKernelsInProgram", status);
        return false;
    }
    KernelSlots kernelFuncs(count, loader->clReleaseKernel);
    if (kernelFuncs.Get() == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc kernelFuncs", "SaveBinary");
        return false;
    }
    status = loader->clCreateKernelsInProgram(program, count, kernelFuncs.Get(), nullptr);
    if (!CallSucceeded("SaveBinary", "clCreateKernelsInProgram", status)) {
        return false;
    }
    size_t size = 0;
    // OpenCL returns one size per device of the program. These programs belong to a single device,
    // so one size_t is the whole array.
    status = loader->clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr);
    if (status != CL_SUCCESS || size == 0) {
        LogFailedCall("SaveBinary", "clGetProgramInfo", status);
        return false;
    }
    std::unique_ptr<unsigned char[]> binary(new (std::nothrow) unsigned char[size]());
    if (binary == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc programBinary", "SaveBinary");
        return false;
    }
    // For CL_PROGRAM_BINARIES the driver expects an array of pointers to buffers and writes
    // through them, so it gets the address of this pointer and not the buffer itself.
    unsigned char *binaryAddress = binary.get();
    status = loader->clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(binaryAddress), &binaryAddress, nullptr);
    if (!CallSucceeded("SaveBinary", "clGetProgramInfo", status)) {
        return false;
    }
    File file(fopen(binaryPath.c_str(), "wb"));
    if (file == nullptr) {
        ORVEX_PLAIN_LOGE("%s, Failed to open file: %s", "SaveBinary", binaryPath.c_str());
        return false;
    }
    // A short write (a full disk) would leave a truncated binary behind
    // reported as saved.
    const bool written = fwrite(binary.get(), 1, size, file.get()) == size;
    // Buffered data may reach the disk only at fclose, so its result counts as part of the write.
    // release() hands the file over, so that FileCloser does not close it a second time.
    const bool closed = fclose(file.release()) == 0;
    if (!written || !closed) {
        ORVEX_PLAIN_LOGE("%s, Failed to write file: %s", "SaveBinary", binaryPath.c_str());
        return false;
    }
    return true;
}

// Creates a kernel once per name and returns the same object afterwards, so arguments set by one
// user of a name are seen by the others. The cache owns it. On a hit the program argument plays no
// part, and status is written only when a creation is attempted, so the caller gives it a value
// beforehand.
cl_kernel OpenCL::GetKernelByName(cl_program program, std::string kernelName, int &status)
{
    if (kernelName.empty()) {
        ORVEX_PLAIN_LOGE("kernelName is empty");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(kernelMutex);
    auto found = kernels.find(kernelName);
    if (found != kernels.end()) {
        return found->second.Get();
    }
    cl_int created = CL_SUCCESS;
    cl_kernel kernel = loader->clCreateKernel(program, kernelName.c_str(), &created);
    status = created;
    if (created != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("Error: clCreateKernel %s status=%d", kernelName.c_str(), created);
        return nullptr;
    }
    kernels.emplace(kernelName, ClHandle<cl_kernel>(kernel, loader->clReleaseKernel));
    return kernel;
}

}  // namespace VXC

// Work-group sizes.
namespace VXC {
namespace {
// a * b, or SIZE_MAX when the product does not fit.
size_t SaturatingProduct(size_t a, size_t b)
{
    // The callers compare the result with a limit, so an overflowing product has to look too
    // large; a wrapped one could look small enough to pass.
    size_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? SIZE_MAX : product;
}

// The least multiple of `multiple` not below `value` (0 for a multiple of
// 0), or SIZE_MAX when it does not fit. Computed without wrapping: a tuned
// size near 2^64 (a negative entry, sign-extended) would otherwise round a
// global size down to 0, a launch that runs nothing and still succeeds.
size_t RoundUpToMultiple(size_t value, size_t multiple)
{
    if (multiple == 0) {
        return 0;
    }
    // The block count is rounded up by division, because value + multiple - 1 could wrap. For 100
    // and 16 this gives 6 + 1 = 7 blocks, so 112; for 96 and 16 it gives 6 blocks, so 96
    // unchanged.
    const size_t blocks = value / multiple + (value % multiple != 0 ? 1 : 0);
    return SaturatingProduct(blocks, multiple);
}

// The argument checks of the selection functions, in their order; the local
// sizes only for the functions that take them.
bool SizeArgumentsValid(const char *operation, const size_t *globalWorkSizes, bool takesLocal,
                        const size_t *localWorkSizes, size_t workDim)
{
    if (globalWorkSizes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: globalWorkSizes is null", operation);
        return false;
    }
    if (takesLocal && localWorkSizes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: localWorkSizes is null", operation);
        return false;
    }
    if (workDim == 0) {
        ORVEX_PLAIN_LOGE("%s: workDim is 0", operation);
        return false;
    }
    return true;
}
}  // namespace

// Lists the divisors of value up to maxFactor, largest first. For 12 and 6, step 1 adds 1 and
// skips 12, step 2 adds 2 and 6, step 3 adds 3 and 4, which gives 6, 4, 3, 2, 1.
std::vector<size_t> OpenCL::GetFactors(size_t value, size_t maxFactor)
{
    std::vector<size_t> factors;
    if (value == 0 || maxFactor == 0) {
        return factors;
    }
    // Divisors come in pairs, so the search can stop at the square root. Writing the test as i <=
    // value / i avoids i * i, which could overflow.
    for (size_t i = 1; i <= maxFactor && i <= value / i; ++i) {
        if (value % i != 0) {
            continue;
        }
        factors.push_back(i);
        const size_t q = value / i;
        // For a square such as 16, step 4 meets itself as its partner and must be added once only.
        if (q != i && q <= maxFactor) {
            factors.push_back(q);
        }
    }
    // GetLocalWorkSizes depends on this order: it takes front() as the largest factor and stops at
    // the first one that fits.
    std::sort(factors.begin(), factors.end(), [](size_t a, size_t b) { return a > b; });
    return factors;
}

std::vector<std::vector<size_t>> OpenCL::GetAllFactors(const size_t *globalWorkSizes, size_t workDim) const
{
    std::vector<std::vector<size_t>> all;
    all.reserve(workDim);
    for (size_t d = 0; d < workDim; ++d) {
        // A dimension the device does not report has a limit of 0, and so
        // only the size 1.
        std::vector<size_t> factors = GetFactors(globalWorkSizes[d], GetMaxWorkItemSizes(d));
        // An empty list, which a global size of 0 also gives, becomes {1}, so callers can use
        // front() without a test.
        if (factors.empty()) {
            factors.push_back(1);
        }
        all.push_back(std::move(factors));
    }
    return all;
}

// Gives the primary dimension its largest factor and fits the others into what the group limit
// leaves. Take global sizes {64, 48}, item limits of 256, a group limit of 128, primary dimension
// 0 and multiDimLocalSize on: dimension 0 gets 64, then 64 * 3 = 192 is too large and 64 * 2 = 128
// fits, so the result is {64, 2}.
bool OpenCL::GetLocalWorkSizes(const size_t *globalWorkSizes, size_t *localWorkSizes, size_t workDim,
                               size_t primaryDim) const
{
    if (!SizeArgumentsValid("GetLocalWorkSizes", globalWorkSizes, true, localWorkSizes, workDim)) {
        return false;
    }
    // A primary dimension outside the launch would be written past the
    // caller's array: refused.
    if (primaryDim >= workDim) {
        ORVEX_PLAIN_LOGE("%s: primaryDim %zu is not below workDim %zu", "GetLocalWorkSizes", primaryDim, workDim);
        return false;
    }
    const std::vector<std::vector<size_t>> factors = GetAllFactors(globalWorkSizes, workDim);
    size_t p = primaryDim;
    // If dimension 0 can only have size 1, it cannot form a useful group, so dimension 1 takes
    // over. Global sizes {1, 64} with an item limit of 256 make 64 the primary size instead of 1.
    if (p == 0 && factors[0].front() == 1 && workDim != 1) {
        p = 1;
    }
    localWorkSizes[p] = factors[p].front();
    size_t product = localWorkSizes[p];
    for (size_t d = 0; d < workDim; ++d) {
        if (d == p) {
            continue;
        }
        if (!multiDimLocalSize) {
            localWorkSizes[d] = 1;
            continue;
        }
        // The largest factor that keeps the group within the device limit;
        // 1 when even the primary size alone exceeds it.
        size_t chosen = 1;
        for (size_t f : factors[d]) {
            if (SaturatingProduct(product, f) <= maxWorkGroupSize) {
                chosen = f;
                break;
            }
        }
        localWorkSizes[d] = chosen;
        product = SaturatingProduct(product, chosen);
    }
    return true;
}

// Tests given local sizes against the global sizes and the device limits, and logs the first rule
// broken. It changes neither array.
bool OpenCL::CheckLocalWorkSizes(const size_t *globalWorkSizes, const size_t *localWorkSizes, size_t workDim) const
{
    if (!SizeArgumentsValid("CheckLocalWorkSizes", globalWorkSizes, true, localWorkSizes, workDim)) {
        return false;
    }
    size_t product = 1;
    for (size_t i = 0; i < workDim; ++i) {
        const size_t local = localWorkSizes[i];
        const size_t global = globalWorkSizes[i];
        const size_t limit = GetMaxWorkItemSizes(i);
        if (local > global) {
            ORVEX_PLAIN_LOGE("%s: localWorkSizes[%zu]: %zu > globalWorkSizes[%zu]: %zu", "CheckLocalWorkSizes", i,
                             local, i, global);
            return false;
        }
        if (local > limit) {
            ORVEX_PLAIN_LOGE("%s: localWorkSizes[%zu]: %zu > maxWorkItemSizes[%zu]: %zu", "CheckLocalWorkSizes", i,
                             local, i, limit);
            return false;
        }
        // Division by zero is avoided by treating a local size of 0 as leaving the whole global
        // size over, so it is refused unless the global size is 0 as well.
        const size_t remainder = local == 0 ? global : global % local;
        if (remainder != 0) {
            ORVEX_PLAIN_LOGE("%s: localWorkSizes[%zu]: %zu cannot be divided by globalWorkSizes[%zu]: %zu",
                             "CheckLocalWorkSizes", i, local, i, global);
            return false;
        }
        product = SaturatingProduct(product, local);
    }
    if (product > maxWorkGroupSize) {
        ORVEX_PLAIN_LOGE("%s: workGroupSize: %zu > maxWorkGroupSize: %zu", "CheckLocalWorkSizes", product,
                         maxWorkGroupSize);
        return false;
    }
    return true;
}

// Returns the fitting combinations in one flat list, workDim values for each, so candidate k
// starts at index k * workDim. Global sizes {4, 2} with a group limit of 4 and large item limits
// give 4,1, 2,2, 2,1, 1,2, 1,1. More than three dimensions give an empty list.
std::vector<size_t> OpenCL::GetAvailableLocalWorkSizes(const size_t *globalWorkSizes, size_t workDim) const
{
    std::vector<size_t> candidates;
    if (!SizeArgumentsValid("GetAvailableLocalWorkSizes", globalWorkSizes, false, nullptr, workDim)) {
        return candidates;
    }
    if (workDim > 3) {
        return candidates;
    }
    const std::vector<std::vector<size_t>> f = GetAllFactors(globalWorkSizes, workDim);
    // Stands in for the dimensions the launch does not have, so the same three loops serve one,
    // two or three. The references below point to it, so it has to live as long as they do.
    const std::vector<size_t> one{1};
    const std::vector<size_t> &f1 = workDim > 1 ? f[1] : one;
    const std::vector<size_t> &f2 = workDim > 2 ? f[2] : one;
    for (size_t a : f[0]) {
        for (size_t b : f1) {
            for (size_t c : f2) {
                // The factors descend, so a smaller one later in the list may still fit: the
                // search goes on instead of stopping here.
                if (SaturatingProduct(SaturatingProduct(a, b), c) > maxWorkGroupSize) {
                    continue;
                }
                const size_t candidate[3] = {a, b, c};
                candidates.insert(candidates.end(), candidate, candidate + workDim);
            }
        }
    }
    return candidates;
}

// Returns true only when both output arrays were filled. A name that is found but has the wrong
// number of sizes gives false and leaves them as they were, so the caller's own values remain in
// force.
bool OpenCL::GetLocalWorkSizeFromMap(const std::string &kernelName, const WorkGroup &workGroup, size_t *localWorkSizes,
                                     size_t *globalWorkSizes)
{
    auto found = optimizedLocalWorkSizes.find(kernelName);
    if (found == optimizedLocalWorkSizes.end()) {
        return false;
    }
    const std::vector<size_t> &tuned = found->second;
    // A launch without global sizes has nothing to round: it keeps its own
    // sizes, and the driver judges them.
    const bool applied =
        workGroup.workDim != 0 && tuned.size() == workGroup.workDim && workGroup.globalWorkSize != nullptr;
    if (applied) {
        for (size_t i = 0; i < workGroup.workDim; ++i) {
            const size_t t = tuned[i];
            localWorkSizes[i] = t;
            // The global size is enlarged because the local size must divide it: 1000 with a tuned
            // size of 64 becomes 16 * 64 = 1024. The kernel then also runs for the 24 added
            // positions.
            globalWorkSizes[i] = RoundUpToMultiple(workGroup.globalWorkSize[i], t);
        }
    }
    // Sizes past the launch's dimensions show as 0.
    const size_t first = workGroup.workDim > 0 ? localWorkSizes[0] : 0;
    const size_t second = workGroup.workDim > 1 ? localWorkSizes[1] : 0;
    ORVEX_LOGD("Founded kernelName:%s workDim: %d localWorkSz:%d %d", kernelName.c_str(),
               static_cast<int>(workGroup.workDim), static_cast<int>(first), static_cast<int>(second));
    return applied;
}

// The first entry for a kernel name stays: a second one is not stored and the result is false.
// Nothing is checked here; the number of sizes is compared with the launch in
// GetLocalWorkSizeFromMap.
bool OpenCL::InsertOpenCLProfiling2DInfo(std::string kernelName, std::vector<int> &localWorkSizes)
{
    std::vector<size_t> sizes;
    sizes.reserve(localWorkSizes.size());
    for (int v : localWorkSizes) {
        sizes.push_back(static_cast<size_t>(static_cast<int64_t>(v)));  // sign-extended
    }
    return optimizedLocalWorkSizes.emplace(std::move(kernelName), std::move(sizes)).second;
}

bool OpenCL::IsKernelLocalMemSizeValid(size_t size)
{
    return localMemSize >= size;
}

// The answer is 0 for an unreported dimension and while no limits are loaded, as after Release.
// GetAllFactors turns that into a size of 1, and CheckLocalWorkSizes refuses a local size above 0.
size_t OpenCL::GetMaxWorkItemSizes(size_t dim) const
{
    return maxWorkItemSizes == nullptr || dim >= maxWorkItemDims ? 0 : maxWorkItemSizes[dim];
}

}  // namespace VXC
