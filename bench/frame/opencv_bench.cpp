// The conversion a user might pick instead of the reference raw2x objects:
// OpenCV's edge-aware demosaicing of the 16-bit RGGB mosaic (cv::demosaicing
// with COLOR_BayerBG2BGR_EA), scaled to 8 bits (convertTo) and converted to
// planar YUV 4:2:0 (cvtColor with COLOR_BGR2YUV_I420), on the same
// 4000 x 3000 frame of 10-bit samples and as many threads (cv::setNumThreads)
// as the reference objects use: the OpenCL kernel on PoCL's CPU device (one
// thread per processor) on the kept runtime's imports, and the CPU object.
// All three are timed in each iteration; counters:
//   opencv_ms (demosaic_ms of it), opencl_ms, cpu_ms,
//   opencl_vs_opencv, cpu_vs_opencv (later goal: opencl_vs_opencv <= 1.5).
// The reference objects also apply the black level, the white balance and
// the transfer curve, which the OpenCV sequence leaves out.
//   opencv_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>

#include "frame_streams.h"
#include "host_raw2x/cpu_raw2x.h"
#include "host_raw2x/opencl_raw2x.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"

namespace {

using orvex_bench::Clock;
using orvex_bench::kAssets;
using orvex_bench::kHeight;
using orvex_bench::kWidth;
using orvex_bench::Ms;

void BM_Conversions(benchmark::State &state)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    cv::setNumThreads(static_cast<int>(threads));

    orvex_host::HostSim sim;
    sim.UsePool(48u << 20);
    nxa_algo_mem_allocator_t record = sim.Allocator();
    orvex_host::OpenClRaw2x opencl;
    orvex_host::CpuRaw2x cpu(orvex_host::Raw2xSettings(), threads);
    OrvexInitInfo info{&record, &opencl};
    OrvexInit(&info);
    if (!InitOpencl(&record, kAssets + "orvexV3.bin", kAssets + "orvex_opencl_optimized.conf")) {
        state.SkipWithError("InitOpencl failed");
        OrvexDestroy();
        return;
    }
    {
        orvex_bench::Streams streams;
        Raw2xParam &param = streams.param;

        const cv::Mat mosaic(kHeight, kWidth, CV_16UC1, streams.raw.get());
        cv::Mat bgr16;
        cv::Mat bgr8;
        cv::Mat i420;
        // Imports and the program's first launch, and OpenCV's first buffers.
        const bool warm = opencl.Process(&param, 0) == 0;
        cv::demosaicing(mosaic, bgr16, cv::COLOR_BayerBG2BGR_EA);
        double ocv = 0.0;
        double demosaic = 0.0;
        double kernel = 0.0;
        double portable = 0.0;
        for (auto _ : state) {
            auto t = Clock::now();
            cv::demosaicing(mosaic, bgr16, cv::COLOR_BayerBG2BGR_EA);
            demosaic += Ms(t);
            bgr16.convertTo(bgr8, CV_8U, 255.0 / 1023.0);
            cv::cvtColor(bgr8, i420, cv::COLOR_BGR2YUV_I420);
            benchmark::DoNotOptimize(i420.data);
            ocv += Ms(t);
            t = Clock::now();
            if (!warm || opencl.Process(&param, 0) != 0) {
                state.SkipWithError("OpenCL conversion failed");
                break;
            }
            kernel += Ms(t);
            t = Clock::now();
            if (cpu.Process(&param, 0) != 0) {
                state.SkipWithError("CPU conversion failed");
                break;
            }
            portable += Ms(t);
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["opencv_ms"] = ocv / n;
        state.counters["demosaic_ms"] = demosaic / n;
        state.counters["opencl_ms"] = kernel / n;
        state.counters["cpu_ms"] = portable / n;
        state.counters["opencl_vs_opencv"] = ocv > 0.0 ? kernel / ocv : 0.0;
        state.counters["cpu_vs_opencv"] = ocv > 0.0 ? portable / ocv : 0.0;
        state.SetLabel(std::to_string(threads) + " threads, OpenCV " + CV_VERSION);
    }
    DestroyOpencl();
    OrvexDestroy();
}

BENCHMARK(BM_Conversions)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
