// The GPU runtime object's device: the first GPU the driver reports, its
// limits, one context and one in-order queue on it, and the object's
// construction, release and allocator hand-over.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "gpu_log.h"
#include "orvex/gpu/OpenCL.h"
#include "status_text.h"

namespace VXC {
namespace {

constexpr const char *kInit = "Init";
constexpr cl_context_properties kPrintfBufferSize = 0x10000000;  // 256 MiB

// Kernel printf output from drivers that support it. The buffer is not
// terminated by contract, so it is copied before being printed as text.
void PrintfCallback(const char *buffer, unsigned int length, size_t complete, void *userData)
{
    (void)complete;
    (void)userData;
    const std::string text(buffer != nullptr ? buffer : "", buffer != nullptr ? length : 0);
    ORVEX_PLAIN_LOGI("output length: %d\noutput data: \n%s", static_cast<int>(length), text.c_str());
}

// The driver's platforms, or null after the message that says why not.
std::unique_ptr<cl_platform_id[]> ListPlatforms(const OpenCLLoader &cl, cl_uint &count)
{
    cl_int status = cl.clGetPlatformIDs(0, nullptr, &count);
    if (status != CL_SUCCESS || count == 0) {
        LogFailedCall(kInit, "clGetPlatformIDs", status);
        return nullptr;
    }
    std::unique_ptr<cl_platform_id[]> platforms(new (std::nothrow) cl_platform_id[count]());
    if (platforms == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc platformIDs", kInit);
        return nullptr;
    }
    status = cl.clGetPlatformIDs(count, platforms.get(), nullptr);
    if (status != CL_SUCCESS) {
        // The one failed call whose message adds the number.
        ORVEX_PLAIN_LOGE("%s, clGetPlatformIDs: %s. %d", kInit, OpenCLErrToString(status).c_str(), status);
        return nullptr;
    }
    return platforms;
}

// One value of the device's information.
template <typename T>
cl_int QueryDevice(const OpenCLLoader &cl, cl_device_id device, cl_device_info what, T &value)
{
    return cl.clGetDeviceInfo(device, what, sizeof(value), &value, nullptr);
}

}  // namespace

OpenCL::OpenCL() = default;

OpenCL::~OpenCL()
{
    Release();
}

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
    if (newLoader != loader.get()) {
        loader.reset(newLoader);
    }
    if (!loader->Load()) {
        ORVEX_PLAIN_LOGE("%s, failed to load OpenCL library", kInit);
        return false;
    }
    // What a step stored stays when a later one fails; Release frees it.
    cl_platform_id platform = nullptr;
    if (!FindGpu(platform) || !ReadLimits() || !CreateContext(platform) || !CreateQueue(enableProfiling) ||
        !FindImportEntry(platform)) {
        return false;
    }
    initialized = true;
    return true;
}

// The first device of the first platform that has a GPU one.
bool OpenCL::FindGpu(cl_platform_id &platform)
{
    const OpenCLLoader &cl = *loader;
    cl_uint count = 0;
    std::unique_ptr<cl_platform_id[]> platforms = ListPlatforms(cl, count);
    if (platforms == nullptr) {
        return false;
    }
    cl_int status = CL_SUCCESS;
    for (cl_uint i = 0; i < count; ++i) {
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
            return true;
        }
    }
    // The last platform's status: "Success" when it simply had no GPU.
    LogFailedCall(kInit, "clGetDeviceIDs", status);
    return false;
}

// Local memory, compute units, work-group and work-item limits, queried in
// this order up to the first that fails.
bool OpenCL::ReadLimits()
{
    const OpenCLLoader &cl = *loader;
    cl_ulong localMem = 0;
    cl_int status = QueryDevice(cl, device.Get(), CL_DEVICE_LOCAL_MEM_SIZE, localMem);
    localMemSize = static_cast<size_t>(localMem);
    ORVEX_LOGV("localMemSize:%zu", localMemSize);
    if (status == CL_SUCCESS) {
        cl_uint computeUnits = 0;
        status = QueryDevice(cl, device.Get(), CL_DEVICE_MAX_COMPUTE_UNITS, computeUnits);
        maxComputeUnits = computeUnits;
    }
    if (status == CL_SUCCESS) {
        status = QueryDevice(cl, device.Get(), CL_DEVICE_MAX_WORK_GROUP_SIZE, maxWorkGroupSize);
    }
    if (status == CL_SUCCESS) {
        cl_uint dims = 0;
        status = QueryDevice(cl, device.Get(), CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, dims);
        maxWorkItemDims = dims;
    }
    if (status != CL_SUCCESS || maxWorkItemDims == 0) {
        LogFailedCall(kInit, "clGetDeviceInfo", status);
        return false;
    }
    maxWorkItemSizes.reset(new (std::nothrow) size_t[maxWorkItemDims]());
    if (maxWorkItemSizes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc maxWorkItemSizes", kInit);
        return false;
    }
    status = cl.clGetDeviceInfo(device.Get(), CL_DEVICE_MAX_WORK_ITEM_SIZES, maxWorkItemDims * sizeof(size_t),
                                maxWorkItemSizes.get(), nullptr);
    return CallSucceeded(kInit, "clGetDeviceInfo", status);
}

// The context on the device, with the vendor's kernel printf properties.
bool OpenCL::CreateContext(cl_platform_id platform)
{
    const cl_context_properties properties[] = {
        CL_CONTEXT_PLATFORM,
        reinterpret_cast<cl_context_properties>(platform),
        CL_PRINTF_CALLBACK_ARM,
        reinterpret_cast<cl_context_properties>(&PrintfCallback),
        CL_PRINTF_BUFFERSIZE_ARM,
        kPrintfBufferSize,
        0,
    };
    cl_device_id deviceId = device.Get();
    cl_int status = CL_SUCCESS;
    context.Reset(loader->clCreateContext(properties, 1, &deviceId, nullptr, nullptr, &status),
                  loader->clReleaseContext);
    ORVEX_PLAIN_LOGE("%s, context: %p", kInit, static_cast<void *>(context.Get()));
    return CallSucceeded(kInit, "clCreateContext", status);
}

// The queue, made by the vendor's constructor where its library provides one.
bool OpenCL::CreateQueue(bool enableProfiling)
{
    profilingEnabled = enableProfiling;
    const cl_queue_properties properties[] = {
        CL_QUEUE_PROPERTIES, enableProfiling ? static_cast<cl_queue_properties>(CL_QUEUE_PROFILING_ENABLE) : 0, 0};
    const OpenCLLoader &cl = *loader;
    auto create = cl.ZelClCreateCommandQueueWithProperties != nullptr ? cl.ZelClCreateCommandQueueWithProperties
                                                                      : cl.clCreateCommandQueueWithProperties;
    cl_int status = CL_SUCCESS;
    queueGPU.Reset(create(context.Get(), device.Get(), properties, &status), cl.clReleaseCommandQueue);
    return CallSucceeded(kInit, "clCreateCommandQueue", status);
}

// The platform's import extension, which the allocator's zero-copy imports call.
bool OpenCL::FindImportEntry(cl_platform_id platform)
{
    loader->clImportMemoryARM = reinterpret_cast<decltype(loader->clImportMemoryARM)>(
        loader->clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"));
    if (loader->clImportMemoryARM == nullptr) {
        ORVEX_PLAIN_LOGE("failed to load symbol: %s", "clImportMemoryARM");
        return false;
    }
    return true;
}

void OpenCL::Release()
{
    std::lock_guard<std::mutex> lock(mutex);
    {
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
    if (newAllocator != allocator.get()) {
        allocator.reset(newAllocator);
    }
    return true;
}

void OpenCL::SetSyncEnabled(bool enabled)
{
    syncEnabled = enabled;
}

cl_context OpenCL::GetContext()
{
    return context.Get();
}

cl_command_queue OpenCL::GetQueueGPU()
{
    return queueGPU.Get();
}

}  // namespace VXC
