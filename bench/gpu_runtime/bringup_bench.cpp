// One bring-up and tear-down of the GPU runtime from the host root's program
// binary and tuned file (the frame pipeline pays it on every frame), beside
// the same work done with direct OpenCL calls through the system's loader:
// platform and device discovery, the device limits, context and queue, the
// program from the same binary with the same options, the tuned file read
// into a table, and every object released.
#include <benchmark/benchmark.h>

#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "hilog/hilog_capture.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"

namespace {

const std::string kBinary = std::string(ORVEX_CL_ASSET_DIR) + "orvexV3.bin";
const std::string kTuned = std::string(ORVEX_CL_ASSET_DIR) + "orvex_opencl_optimized.conf";

// The library's messages are formatted as always; the stand-in's write of
// them to standard error is the system log's cost, not the library's.
void DropLog(void *, int, int, unsigned int, const char *, const char *) {}

void BM_InitDestroyOpencl(benchmark::State &state)
{
    HilogCaptureSetSink(DropLog, nullptr);
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t allocator = host.Allocator();
    for (auto _ : state) {
        if (!InitOpencl(&allocator, kBinary, kTuned)) {
            state.SkipWithError("InitOpencl failed");
            break;
        }
        benchmark::DoNotOptimize(GetOpenCL());
        DestroyOpencl();
    }
    HilogCaptureSetSink(nullptr, nullptr);
}
BENCHMARK(BM_InitDestroyOpencl)->Unit(benchmark::kMillisecond);

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::unordered_map<std::string, std::vector<size_t>> ReadTuned(const std::string &path)
{
    std::unordered_map<std::string, std::vector<size_t>> table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) {
            continue;
        }
        std::istringstream numbers(line.substr(comma + 1));
        std::vector<size_t> sizes;
        int v;
        while (numbers >> v) {
            sizes.push_back(static_cast<size_t>(v));
        }
        table.emplace(line.substr(0, comma), sizes);
    }
    return table;
}

bool DirectBringUp()
{
    cl_platform_id platform = nullptr;
    cl_uint count = 0;
    if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0) {
        return false;
    }
    cl_device_id device = nullptr;
    if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) {
        return false;
    }
    cl_ulong localMem = 0;
    cl_uint units = 0;
    size_t groupSize = 0;
    cl_uint dims = 0;
    clGetDeviceInfo(device, CL_DEVICE_LOCAL_MEM_SIZE, sizeof(localMem), &localMem, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(units), &units, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(groupSize), &groupSize, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, sizeof(dims), &dims, nullptr);
    std::vector<size_t> itemSizes(dims);
    clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, dims * sizeof(size_t), itemSizes.data(), nullptr);
    const cl_context_properties props[] = {CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform), 0};
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(props, 1, &device, nullptr, nullptr, &status);
    const cl_queue_properties queueProps[] = {CL_QUEUE_PROPERTIES, 0, 0};
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, queueProps, &status);
    const std::string binary = ReadAll(kBinary);
    const size_t length = binary.size();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(binary.data());
    cl_int binaryStatus = CL_SUCCESS;
    cl_program program = clCreateProgramWithBinary(context, 1, &device, &length, &bytes, &binaryStatus, &status);
    const bool built = status == CL_SUCCESS &&
                       clBuildProgram(program, 1, &device, "-cl-fast-relaxed-math", nullptr, nullptr) == CL_SUCCESS;
    benchmark::DoNotOptimize(ReadTuned(kTuned));
    if (program != nullptr) {
        clReleaseProgram(program);
    }
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    return built;
}

void BM_DirectOpenCL(benchmark::State &state)
{
    for (auto _ : state) {
        if (!DirectBringUp()) {
            state.SkipWithError("direct bring-up failed");
            break;
        }
    }
}
BENCHMARK(BM_DirectOpenCL)->Unit(benchmark::kMillisecond);

}  // namespace
