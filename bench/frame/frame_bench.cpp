// One 4000 x 3000 frame through Session::Process, beside what it is made of.
//
//   BM_SessionProcess       the whole call with the OpenCL raw2x object, split
//                           into unpack, bring-up, raw2x, copy + tear-down
//                           (counters, ms per frame); "library" is the call
//                           minus the raw2x object's time
//   BM_RuntimeCycle         InitOpencl and DestroyOpencl alone (counters)
//   BM_BaselineSum          Raw10To16Opt alone + one memcpy of 18 000 000
//                           bytes + a bring-up cycle with direct OpenCL calls
//                           (context, queue, program from the same binary)
//   BM_OpenClConversion     the OpenCL object's conversion, runtime kept up
//   BM_CpuConversion        the CPU object's conversion
//   BM_ThreadedCopy         the same bytes moved on as many threads
//                           (24 MB read, 18 MB written)
//   BM_SessionProcessBurst  BM_SessionProcess in burst mode (runtime and
//                           buffers kept between frames)
//   BM_BurstAgainstFloor    per iteration, one burst frame and its floor:
//                           Raw10To16Opt + the OpenCL kernel on the kept
//                           runtime's imports + a four-thread memcpy of the
//                           18 000 000 bytes; counter ratio = frame / floor
//   BM_PerFrameAgainstFloor per iteration, one frame without burst mode and
//                           its floor: the same plus a direct bring-up cycle
// Goals: library / BM_BaselineSum <= 1.2; OpenCL conversion / threaded copy <= 4;
// BM_BurstAgainstFloor and BM_PerFrameAgainstFloor ratio <= 1.15. Measured
// beside each other in one iteration, the frame and its floor see the same
// load. bench/frame/copy_bench measures the stage's output copy alone.
// The host simulator serves the buffers from one pool that a warm-up frame
// has faulted in, so the host's page faults do not hide the library's costs.
//   frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "four_thread_copy.h"
#include "frame_streams.h"
#include "host_raw2x/cpu_raw2x.h"
#include "host_raw2x/opencl_raw2x.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/frame_records.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"
#include "orvex/util/packed_raw.h"
#include "stage_clock.h"

namespace {

using orvex_bench::Clock;
using orvex_bench::kAssets;
using orvex_bench::kHeight;
using orvex_bench::kImageBytes;
using orvex_bench::kSamples;
using orvex_bench::kWidth;
using orvex_bench::Ms;
using orvex_bench::Streams;

using orvex_bench::kPitch;
using orvex_bench::kPoolBytes;

// The host of every benchmark: simulator, objects, one session, the frame.
struct Host {
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record;
    orvex_host::OpenClRaw2x opencl;
    orvex_host::CpuRaw2x cpu;
    orvex_demo::StageClock clock{false};
    orvex_demo::TimedRaw2x timed{&opencl, &clock};
    Session *session = nullptr;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> yuv;

    Host() : packed(orvex_bench::PackedFrame()), yuv(kImageBytes, 1)
    {
        sim.UsePool(kPoolBytes);
        record = sim.Allocator();
        OrvexInitInfo info{&record, &timed};
        OrvexInit(&info);
        session = OrvexGetSession();
        orvex_bench::SetGeometry(session);
        Frame();  // faults the pool in
    }

    int Frame() { return orvex_bench::ProcessFrame(session, packed.data(), yuv.data()); }
};

Host &TheHost()
{
    static Host host;
    return host;
}

void MeanCounters(benchmark::State &state, const std::vector<std::vector<double>> &frames, size_t from)
{
    const char *names[] = {"unpack_ms", "bringup_ms", "raw2x_ms", "copy_teardown_ms", "other_ms", "process_ms"};
    const double n = static_cast<double>(frames.size() - from);
    for (int stage = 0; stage < orvex_demo::kStageCount; ++stage) {
        double sum = 0.0;
        for (size_t i = from; i < frames.size(); ++i) {
            sum += frames[i][static_cast<size_t>(stage)];
        }
        state.counters[names[stage]] = sum / n;
    }
    double library = 0.0;
    for (size_t i = from; i < frames.size(); ++i) {
        library += frames[i][orvex_demo::kTotal] - frames[i][orvex_demo::kRaw2x];
    }
    state.counters["library_ms"] = library / n;
}

// One timed frame per iteration, then the stage counters of those frames.
void TimeFrames(benchmark::State &state, Host &h)
{
    const size_t from = h.clock.Frames().size();
    for (auto _ : state) {
        h.clock.BeginFrame();
        const int status = h.Frame();
        h.clock.EndFrame();
        if (status != 0) {
            state.SkipWithError("Session::Process failed");
            return;
        }
    }
    MeanCounters(state, h.clock.Frames(), from);
}

void BM_SessionProcess(benchmark::State &state)
{
    TimeFrames(state, TheHost());
    state.SetLabel("OpenCL raw2x object, 4000 x 3000");
}

void BM_RuntimeCycle(benchmark::State &state)
{
    Host &h = TheHost();
    double init = 0.0;
    double destroy = 0.0;
    for (auto _ : state) {
        auto t = Clock::now();
        if (!InitOpencl(&h.record, kAssets + "orvexV3.bin", kAssets + "orvex_opencl_optimized.conf")) {
            state.SkipWithError("InitOpencl failed");
            return;
        }
        init += Ms(t);
        t = Clock::now();
        DestroyOpencl();
        destroy += Ms(t);
    }
    state.counters["init_ms"] = init / static_cast<double>(state.iterations());
    state.counters["destroy_ms"] = destroy / static_cast<double>(state.iterations());
}

// Bring-up and tear-down as a program would do it by hand.
bool DirectCycle(const std::vector<unsigned char> &binary)
{
    cl_platform_id platform;
    cl_device_id device;
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) {
        return false;
    }
    cl_int err = 0;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &err);
    const unsigned char *bytes = binary.data();
    const size_t size = binary.size();
    cl_int binaryStatus = 0;
    cl_program program = clCreateProgramWithBinary(context, 1, &device, &size, &bytes, &binaryStatus, &err);
    const bool ok = err == CL_SUCCESS && clBuildProgram(program, 1, &device, "", nullptr, nullptr) == CL_SUCCESS;
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    return ok;
}

void BM_BaselineSum(benchmark::State &state)
{
    Host &h = TheHost();
    std::ifstream in(kAssets + "orvexV3.bin", std::ios::binary);
    const std::vector<unsigned char> binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint16_t> unpacked(kSamples, 1);
    std::vector<uint8_t> copySrc(kImageBytes, 2);
    double unpack = 0.0;
    double copy = 0.0;
    double cycle = 0.0;
    for (auto _ : state) {
        auto t = Clock::now();
        Raw10To16Opt(reinterpret_cast<unsigned short *>(h.packed.data()), unpacked.data(), kWidth, kHeight, kWidth, 10);
        unpack += Ms(t);
        t = Clock::now();
        std::memcpy(h.yuv.data(), copySrc.data(), kImageBytes);
        benchmark::ClobberMemory();
        copy += Ms(t);
        t = Clock::now();
        if (binary.empty() || !DirectCycle(binary)) {
            state.SkipWithError("direct OpenCL bring-up failed");
            return;
        }
        cycle += Ms(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["unpack_ms"] = unpack / n;
    state.counters["memcpy_ms"] = copy / n;
    state.counters["direct_cycle_ms"] = cycle / n;
    state.SetLabel("Raw10To16Opt + memcpy 18 MB + direct OpenCL cycle");
}

void Convert(benchmark::State &state, Raw2xObject &object)
{
    Streams s;
    for (auto _ : state) {
        if (object.Process(&s.param, 0) != 0) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kSamples * 2 + kImageBytes));
}

void BM_OpenClConversion(benchmark::State &state)
{
    Host &h = TheHost();
    if (!InitOpencl(&h.record, kAssets + "orvexV3.bin", kAssets + "orvex_opencl_optimized.conf")) {
        state.SkipWithError("InitOpencl failed");
        return;
    }
    Convert(state, h.opencl);
    DestroyOpencl();
}

void BM_CpuConversion(benchmark::State &state)
{
    Convert(state, TheHost().cpu);
}

void BM_ThreadedCopy(benchmark::State &state)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<uint8_t> src(kSamples * 2, 3);
    std::vector<uint8_t> dst(kImageBytes, 4);
    std::vector<uint64_t> sums(threads);
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                // Each thread copies its share of the 18 MB and reads its
                // share of the 6 MB left of the 24 MB.
                const size_t copyFrom = kImageBytes * t / threads;
                const size_t copyTo = kImageBytes * (t + 1) / threads;
                std::memcpy(dst.data() + copyFrom, src.data() + copyFrom, copyTo - copyFrom);
                const size_t rest = src.size() - kImageBytes;
                uint64_t sum = 0;
                for (size_t i = kImageBytes + rest * t / threads; i < kImageBytes + rest * (t + 1) / threads; i += 8) {
                    uint64_t word;
                    std::memcpy(&word, &src[i], sizeof(word));
                    sum += word;
                }
                sums[t] = sum;
            });
        }
        for (auto &w : workers) {
            w.join();
        }
        benchmark::DoNotOptimize(sums.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kSamples * 2 + kImageBytes));
    state.SetLabel(std::to_string(threads) + " threads");
}

void BM_SessionProcessBurst(benchmark::State &state)
{
    Host &h = TheHost();
    OrvexSetBurstMode(1);
    if (h.Frame() != 0) {  // brings the runtime up and allocates the buffers
        state.SkipWithError("Session::Process failed");
        OrvexSetBurstMode(0);
        return;
    }
    TimeFrames(state, h);
    OrvexSetBurstMode(0);
    state.SetLabel("burst mode, OpenCL raw2x object, 4000 x 3000");
}

// What a frame cannot do without: the unpack, the kernel on buffers the
// runtime has imported before, the copy on four threads.
struct Floor {
    Streams streams;
    std::vector<uint16_t> unpacked = std::vector<uint16_t>(kSamples, 1);
    std::vector<uint8_t> copied = std::vector<uint8_t>(kImageBytes, 2);

    // Milliseconds of the three, or a negative value when one failed.
    double Run(Host &h)
    {
        const auto t = Clock::now();
        Raw10To16Opt(reinterpret_cast<unsigned short *>(h.packed.data()), unpacked.data(), kWidth, kHeight, kWidth, 10);
        if (h.opencl.Process(&streams.param, 0) != 0) {
            return -1.0;
        }
        orvex_bench::FourThreadCopy(copied.data(), streams.yuv.get(), kImageBytes);
        benchmark::ClobberMemory();
        return Ms(t);
    }
};

// Frames timed by the stage clock beside their floors.
struct AgainstFloor {
    double frames = 0.0;
    double floors = 0.0;
    double library = 0.0;

    // One frame, timed; its status.
    static int Frame(Host &h)
    {
        h.clock.BeginFrame();
        const int status = h.Frame();
        h.clock.EndFrame();
        return status;
    }
    void Add(Host &h, double floor)
    {
        const std::vector<double> &last = h.clock.Frames().back();
        frames += last[orvex_demo::kTotal];
        library += last[orvex_demo::kTotal] - last[orvex_demo::kRaw2x];
        floors += floor;
    }
    void Report(benchmark::State &state, const char *frameName) const
    {
        const double n = static_cast<double>(state.iterations());
        state.counters[frameName] = frames / n;
        state.counters["floor_ms"] = floors / n;
        state.counters["library_ms"] = library / n;
        state.counters["ratio"] = floors > 0.0 ? frames / floors : 0.0;
    }
};

void BM_BurstAgainstFloor(benchmark::State &state)
{
    Host &h = TheHost();
    OrvexSetBurstMode(1);
    Floor floor;
    // The first frame brings the runtime up, the first kernel imports.
    if (h.Frame() != 0 || floor.Run(h) < 0.0) {
        state.SkipWithError("frame or floor failed");
        OrvexSetBurstMode(0);
        return;
    }
    AgainstFloor sums;
    for (auto _ : state) {
        const int status = AgainstFloor::Frame(h);
        const double f = floor.Run(h);
        if (status != 0 || f < 0.0) {
            state.SkipWithError("frame or floor failed");
            break;
        }
        sums.Add(h, f);
    }
    OrvexSetBurstMode(0);
    sums.Report(state, "burst_frame_ms");
    state.SetLabel("burst frame / (unpack + kernel on kept imports + 4-thread copy)");
}

void BM_PerFrameAgainstFloor(benchmark::State &state)
{
    Host &h = TheHost();
    std::ifstream in(kAssets + "orvexV3.bin", std::ios::binary);
    const std::vector<unsigned char> binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Floor floor;
    AgainstFloor sums;
    for (auto _ : state) {
        const int status = AgainstFloor::Frame(h);
        // The kernel of the floor runs on imports made before: the runtime
        // it needs, and the first import, are outside the timing.
        state.PauseTiming();
        const bool up = InitOpencl(&h.record, kAssets + "orvexV3.bin", kAssets + "orvex_opencl_optimized.conf") &&
                        h.opencl.Process(&floor.streams.param, 0) == 0;
        state.ResumeTiming();
        const double f = up ? floor.Run(h) : -1.0;
        state.PauseTiming();
        DestroyOpencl();
        state.ResumeTiming();
        const auto t = Clock::now();
        const bool direct = !binary.empty() && DirectCycle(binary);
        const double cycle = Ms(t);
        if (status != 0 || f < 0.0 || !direct) {
            state.SkipWithError("frame or floor failed");
            break;
        }
        sums.Add(h, f + cycle);
    }
    sums.Report(state, "frame_ms");
    state.SetLabel("per-frame cycle / (unpack + kernel on kept imports + 4-thread copy + direct bring-up)");
}

BENCHMARK(BM_SessionProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SessionProcessBurst)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BurstAgainstFloor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PerFrameAgainstFloor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RuntimeCycle)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSum)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenClConversion)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuConversion)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadedCopy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
