// Memory objects and kernel dispatch, each beside its baseline measured in
// the same run on the same driver (the host root's adapter over the
// system's implementation):
// - GetMemObj for an address already imported (a lookup in the
//   allocator's locked map), beside Call on a trivial kernel, which makes
//   three such lookups: what finding a launch's buffers costs against the
//   launch;
// - the first imports of a frame's buffers at offsets (sub-buffers over a
//   parent already imported) with the Clear that drops them, beside
//   clCreateSubBuffer and clReleaseMemObject called directly;
// - Call on a trivial kernel, beside clSetKernelArg for each argument,
//   clEnqueueNDRangeKernel and clFlush called directly. Both wait for the
//   queue every 64 launches so that it does not grow without bound;
// - a frame's import of a whole 16 MB shared allocation, the driver's read
//   of all of it and the release, beside the same read of an import kept
//   up: what importing a file again costs over the adapter's mappings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "hilog/hilog_capture.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/gpu/opencl_loader.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"

namespace {

const std::string kBinary = std::string(ORVEX_CL_ASSET_DIR) + "orvexV3.bin";
const std::string kTuned = std::string(ORVEX_CL_ASSET_DIR) + "orvex_opencl_optimized.conf";
constexpr int kLaunchesPerWait = 64;

// The library formats its messages as always; the stand-in's write of them
// to standard error is the system log's cost, not the library's.
void DropLog(void *, int, int, unsigned int, const char *, const char *) {}

// The runtime brought up from the host root, the host's buffers, and the
// adapter's entry points for the baselines.
class Env {
public:
    Env()
    {
        HilogCaptureSetSink(DropLog, nullptr);
        OrvexInitInfo info{&record, nullptr};
        ready = OrvexInit(&info) == 0 && InitOpencl(&record, kBinary, kTuned) && cl.Load();
        if (!ready) {
            return;
        }
        // The import entry is the platform's extension, as the runtime finds it.
        cl_platform_id platform = nullptr;
        cl.clGetPlatformIDs(1, &platform, nullptr);
        cl.clImportMemoryARM = reinterpret_cast<decltype(cl.clImportMemoryARM)>(
            cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"));
        runtime = GetOpenCL();
        context = runtime->GetContext();
        queue = runtime->GetQueueGPU();
        // Buffers carved from one shared allocation, none at offset 0.
        sim.UsePool(1 << 20);
        pad = MallocAlign(page);
        for (auto &b : buffers) {
            b = static_cast<float *>(MallocAlign(page));
        }
    }
    ~Env()
    {
        for (float *b : buffers) {
            FreeAlign(b);
        }
        FreeAlign(pad);
        DestroyOpencl();
        OrvexDestroy();
        HilogCaptureSetSink(nullptr, nullptr);
    }
    Env(const Env &) = delete;
    Env &operator=(const Env &) = delete;

    // An allocator of the bench's own, on the runtime's context.
    std::unique_ptr<VXC::Allocator> NewAllocator()
    {
        auto allocator = std::make_unique<VXC::NxAllocator>();
        allocator->SetLoader(&cl);
        allocator->Init(&record);
        return allocator;
    }

    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    VXC::OpenCLLoader cl;
    bool ready = false;
    VXC::OpenCL *runtime = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    void *pad = nullptr;
    float *buffers[3] = {};
};

// One frame's first imports of state.range(0) buffers at offsets, then the
// Clear that ends the frame.
void BM_SubBufferImport(benchmark::State &state)
{
    Env env;
    auto allocator = env.NewAllocator();
    const int count = static_cast<int>(state.range(0));
    // The parent is imported once and kept across Clear.
    auto *first = reinterpret_cast<unsigned char *>(env.buffers[0]);
    if (!env.ready || allocator->GetMemObj(env.context, first, 0, CL_MEM_READ_WRITE, true) == nullptr) {
        state.SkipWithError("no import");
        return;
    }
    allocator->Clear();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            auto *address = reinterpret_cast<unsigned char *>(env.buffers[i]);
            benchmark::DoNotOptimize(allocator->GetMemObj(env.context, address, 0, CL_MEM_READ_WRITE, true));
        }
        allocator->Clear();
    }
}
BENCHMARK(BM_SubBufferImport)->Arg(1)->Arg(3);

// The same sub-buffers made and released with the driver's own calls.
void BM_ClCreateSubBufferDirect(benchmark::State &state)
{
    Env env;
    if (!env.ready) {
        state.SkipWithError("no runtime");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const auto first = env.sim.Find(env.buffers[0]).value();
    int fd = first.fd;
    const cl_import_properties_arm properties[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
    cl_int status = CL_SUCCESS;
    cl_mem parent = env.cl.clImportMemoryARM(env.context, CL_MEM_READ_WRITE, properties, &fd, first.shareSize, &status);
    cl_buffer_region regions[3];
    for (int i = 0; i < 3; ++i) {
        const auto info = env.sim.Find(env.buffers[i]).value();
        regions[i] = cl_buffer_region{info.offset, info.size};
    }
    cl_mem subs[3] = {};
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            subs[i] =
                env.cl.clCreateSubBuffer(parent, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &regions[i], &status);
            benchmark::DoNotOptimize(subs[i]);
        }
        for (int i = 0; i < count; ++i) {
            env.cl.clReleaseMemObject(subs[i]);
        }
    }
    env.cl.clReleaseMemObject(parent);
}
BENCHMARK(BM_ClCreateSubBufferDirect)->Arg(1)->Arg(3);

// out[i] = a[i] * scale + b[i] over 64 work-items; the kernel has no tuned
// entry, so both launch with the same sizes.
constexpr const char *kKernel = "orvex_test_scale_add";
constexpr size_t kGlobal = 64;

// The lookup a launch makes for each buffer it passes.
void BM_GetMemObjLookup(benchmark::State &state)
{
    Env env;
    auto allocator = env.NewAllocator();
    auto *address = reinterpret_cast<unsigned char *>(env.buffers[0]);
    if (!env.ready || allocator->GetMemObj(env.context, address, 0, CL_MEM_READ_WRITE, true) == nullptr) {
        state.SkipWithError("no import");
        return;
    }
    for (auto _ : state) {
        unsigned char *key = address;
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(allocator->GetMemObj(env.context, key, 0, CL_MEM_READ_WRITE, true));
    }
}
BENCHMARK(BM_GetMemObjLookup);

void BM_Call(benchmark::State &state)
{
    Env env;
    if (!env.ready) {
        state.SkipWithError("no runtime");
        return;
    }
    VXC::OpenCL::Arg args[4] = {};
    for (int i = 0; i < 3; ++i) {
        args[i].type = VXC::OpenCL::ArgKind::kHostAddress;
        args[i].value.ptr = env.buffers[i];
        args[i].size = static_cast<int32_t>(env.page);
        args[i].memFlags = CL_MEM_READ_WRITE;
        args[i].isIon = true;
    }
    args[3].type = VXC::OpenCL::ArgKind::kFloat;
    args[3].value.f32 = 2.0f;
    const size_t global[] = {kGlobal};
    const VXC::OpenCL::WorkGroup workGroup{1, 0, nullptr, global, nullptr};
    int launches = 0;
    for (auto _ : state) {
        if (!env.runtime->Call(kKernel, workGroup, args, 4)) {
            state.SkipWithError("Call failed");
            break;
        }
        if (++launches % kLaunchesPerWait == 0) {
            env.cl.clFinish(env.queue);
        }
    }
    env.runtime->Finish();
}
BENCHMARK(BM_Call);

void BM_DirectLaunch(benchmark::State &state)
{
    Env env;
    int status = CL_SUCCESS;
    cl_kernel kernel = env.ready ? env.runtime->GetKernelByName(env.runtime->GetProgram(), kKernel, status) : nullptr;
    if (kernel == nullptr) {
        state.SkipWithError("no kernel");
        return;
    }
    cl_mem mems[3] = {};
    for (int i = 0; i < 3; ++i) {
        mems[i] = env.runtime->GetMemObj(env.buffers[i], static_cast<int>(env.page), CL_MEM_READ_WRITE, true);
    }
    const float scale = 2.0f;
    const size_t global[] = {kGlobal};
    int launches = 0;
    for (auto _ : state) {
        for (cl_uint i = 0; i < 3; ++i) {
            env.cl.clSetKernelArg(kernel, i, sizeof(cl_mem), &mems[i]);
        }
        env.cl.clSetKernelArg(kernel, 3, sizeof(scale), &scale);
        env.cl.clEnqueueNDRangeKernel(env.queue, kernel, 1, nullptr, global, nullptr, 0, nullptr, nullptr);
        env.cl.clFlush(env.queue);
        if (++launches % kLaunchesPerWait == 0) {
            env.cl.clFinish(env.queue);
        }
    }
    env.cl.clFinish(env.queue);
    for (cl_mem mem : mems) {
        env.runtime->ReleaseMemObj(mem);
    }
}
BENCHMARK(BM_DirectLaunch);

constexpr size_t kFrameBytes = 16u << 20;

// A 16 MB shared allocation of its own, written by the host, and a buffer to
// read it into.
struct FrameFile {
    explicit FrameFile(Env &env) : env(env), out(kFrameBytes / sizeof(uint32_t))
    {
        data = static_cast<uint32_t *>(MallocAlign(kFrameBytes));
        if (data != nullptr) {
            for (size_t i = 0; i < out.size(); ++i) {
                data[i] = static_cast<uint32_t>(i);
            }
            fd = env.sim.Find(data).value().fd;
        }
    }
    ~FrameFile() { FreeAlign(data); }
    FrameFile(const FrameFile &) = delete;
    FrameFile &operator=(const FrameFile &) = delete;

    cl_mem Import()
    {
        const cl_import_properties_arm properties[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
        cl_int status = CL_SUCCESS;
        int descriptor = fd;
        return env.cl.clImportMemoryARM(env.context, CL_MEM_READ_WRITE, properties, &descriptor,
                                        CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM, &status);
    }
    bool Read(cl_mem mem)
    {
        return env.cl.clEnqueueReadBuffer(env.queue, mem, CL_TRUE, 0, kFrameBytes, out.data(), 0, nullptr, nullptr) ==
                   CL_SUCCESS &&
               out.back() == out.size() - 1;
    }

    Env &env;
    uint32_t *data = nullptr;
    int fd = -1;
    std::vector<uint32_t> out;
};

void BM_ImportReadRelease(benchmark::State &state)
{
    Env env;
    FrameFile file(env);
    if (!env.ready || file.data == nullptr) {
        state.SkipWithError("no runtime");
        return;
    }
    for (auto _ : state) {
        cl_mem mem = file.Import();
        const bool read = mem != nullptr && file.Read(mem);
        if (mem != nullptr) {
            env.cl.clReleaseMemObject(mem);
        }
        if (!read) {
            state.SkipWithError("import or read failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_ImportReadRelease)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KeptImportRead(benchmark::State &state)
{
    Env env;
    FrameFile file(env);
    cl_mem mem = env.ready && file.data != nullptr ? file.Import() : nullptr;
    if (mem == nullptr) {
        state.SkipWithError("no import");
        return;
    }
    for (auto _ : state) {
        if (!file.Read(mem)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    env.cl.clReleaseMemObject(mem);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_KeptImportRead)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
