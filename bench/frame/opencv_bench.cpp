// The reference raw2x objects beside what a user might pick instead, OpenCV,
// on the same 4000 x 3000 RGGB frame of 10-bit samples and as many threads
// (cv::setNumThreads) as the objects use: the OpenCL kernel on PoCL's CPU
// device (one thread per processor) on the kept runtime's imports, and the
// CPU object. Each iteration runs, one after the other:
//   kernel       the OpenCL object (black level, white balance, demosaic,
//                transfer curve, studio-range BT.601, averaged chroma, NV12)
//   cpu          the CPU object, the same conversion
//   ea           cv::demosaicing edge-aware alone, 16-bit BGR out
//   bilinear     cv::demosaicing bilinear alone, 16-bit BGR out
//   same_work    OpenCV doing the same work its own way: black level and
//                white balance (subtract, multiply by a 2x2 gain tile),
//                edge-aware demosaic, 8 bits, the curve from a table (LUT),
//                BGR to I420, then NV12 (the Cb, Cr planes merged); the
//                element-wise steps in bands of rows on OpenCV's threads
// each twice in a row after the same start for all (caches emptied of its
// data and of dirty lines, every thread pool asleep): the first run is timed
// as x_cold_ms (as for a frame after an idle spell), the second as x_ms (the
// pool awake, as in a stream of frames). Ratios to the kernel: x_vs_kernel (awake) and
// x_vs_kernel_cold. objects_differ counts the bytes where the kernel's and
// the CPU object's images differ (by one code value at most); on the
// photograph, x_luma_db and x_chroma_db are the PSNR of the kernel's and of
// OpenCV's NV12 against the photo's own studio-range conversion. Goals:
// ea_vs_kernel >= 1 (the kernel at or below the edge-aware demosaic alone)
// and cpu_vs_same_work <= 1.5.
//
// Input: /photograph is a photograph (python3-skimage's motorcycle_left.png,
// fetched at build time), mosaicked as a sensor would have seen it
// (photo_mosaic.h) and tiled to the frame, mirrored; /random is random
// samples, which flatter the edge-aware demosaic's cost. OpenCV names its
// Bayer codes by the second row's colours, so RGGB data takes the BG codes;
// the set-up checks that by the image each code gives.
//   opencv_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "frame_streams.h"
#include "host_raw2x/cpu_raw2x.h"
#include "host_raw2x/opencl_raw2x.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"
#include "photo_mosaic.h"

namespace {

using orvex_bench::Clock;
using orvex_bench::kAssets;
using orvex_bench::kHeight;
using orvex_bench::kWidth;
using orvex_bench::Ms;

constexpr int kBlack = 64;
constexpr int kBalanceScale = 32;
constexpr int kEaRggb = cv::COLOR_BayerBG2BGR_EA;
constexpr int kBilinearRggb = cv::COLOR_BayerBG2BGR;

// RMS difference, in 10-bit linear units, between a demosaic of the photo's
// mosaic and the photo's own linear values.
double DemosaicError(const cv::Mat &mosaic, const orvex_test::Photo &photo, int code)
{
    cv::Mat bgr;
    cv::demosaicing(mosaic, bgr, code);
    double sum = 0;
    for (int y = 0; y < kHeight; y += 7) {
        const auto *row = bgr.ptr<uint16_t>(y);
        for (int x = 0; x < kWidth; x += 7) {
            for (int c = 0; c < 3; ++c) {
                const double want = kBlack + orvex_test::LinearOfCode(photo.At(x, y, 2 - c)) * (1023 - kBlack);
                const double d = row[3 * x + c] - want;
                sum += d * d;
            }
        }
    }
    return std::sqrt(sum / (3.0 * ((kHeight + 6) / 7) * ((kWidth + 6) / 7)));
}

// OpenCV's own way to the same NV12 image.
class OpenCvSameWork {
public:
    OpenCvSameWork()
    {
        // The 2x2 gain tile of RGGB in 8.8 fixed point, scaled so that the
        // balanced samples, (s - black) x 32 x gain, fill 16 bits at gain 2.
        const float gains[2][2] = {{2.0f, 1.0f}, {1.0f, 1.6f}};
        gainTile.create(kHeight, kWidth, CV_16UC1);
        for (int y = 0; y < kHeight; ++y) {
            auto *row = gainTile.ptr<uint16_t>(y);
            for (int x = 0; x < kWidth; ++x) {
                row[x] = static_cast<uint16_t>(std::lround(gains[y & 1][x & 1] * kBalanceScale * 256));
            }
        }
        curve.create(1, 256, CV_8UC1);
        for (int i = 0; i < 256; ++i) {
            const double l = i / 255.0;
            const double e = l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
            curve.at<uint8_t>(i) = static_cast<uint8_t>(std::lround(e * 255));
        }
    }

    bool Run(const cv::Mat &mosaic, uint8_t *nv12)
    {
        // OpenCV runs its element-wise operations on one thread: bands of
        // rows on its own thread pool (demosaicing and cvtColor divide the
        // image themselves).
        balanced.create(kHeight, kWidth, CV_16UC1);
        InBands(kHeight, [&](const cv::Range &rows) {
            cv::Mat band = balanced.rowRange(rows);
            cv::subtract(mosaic.rowRange(rows), cv::Scalar(kBlack), band);
            cv::multiply(band, gainTile.rowRange(rows), band, 1.0 / 256);
        });
        cv::demosaicing(balanced, bgr16, kEaRggb);
        encoded.create(kHeight, kWidth, CV_8UC3);
        InBands(kHeight, [&](const cv::Range &rows) {
            cv::Mat bgr8;
            bgr16.rowRange(rows).convertTo(bgr8, CV_8U, 255.0 / ((1023 - kBlack) * kBalanceScale));
            cv::Mat band = encoded.rowRange(rows);
            cv::LUT(bgr8, curve, band);
        });
        cv::cvtColor(encoded, i420, cv::COLOR_BGR2YUV_I420);
        const size_t lumaBytes = static_cast<size_t>(kWidth) * kHeight;
        const cv::Mat cb(kHeight / 2, kWidth / 2, CV_8UC1, i420.data + lumaBytes);
        const cv::Mat cr(kHeight / 2, kWidth / 2, CV_8UC1, i420.data + lumaBytes * 5 / 4);
        cv::Mat chroma(kHeight / 2, kWidth / 2, CV_8UC2, nv12 + lumaBytes);
        InBands(kHeight / 2, [&](const cv::Range &rows) {
            const size_t first = static_cast<size_t>(rows.start) * 2 * kWidth;
            const size_t bytes = static_cast<size_t>(rows.size()) * 2 * kWidth;
            std::memcpy(nv12 + first, i420.data + first, bytes);
            const cv::Mat planes[] = {cb.rowRange(rows), cr.rowRange(rows)};
            cv::Mat band = chroma.rowRange(rows);
            cv::merge(planes, 2, band);
        });
        return true;
    }

private:
    template <typename F>
    static void InBands(int rows, const F &body)
    {
        const int bands = std::max(1, cv::getNumThreads());
        cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range &r) {
            for (int band = r.start; band < r.end; ++band) {
                body(cv::Range(rows * band / bands, rows * (band + 1) / bands));
            }
        });
    }

    cv::Mat gainTile, curve, balanced, bgr16, encoded, i420;
};

bool Demosaic(const cv::Mat &mosaic, cv::Mat *bgr, int code)
{
    cv::demosaicing(mosaic, *bgr, code);
    benchmark::DoNotOptimize(bgr->data);
    return true;
}

// Before each pair of runs, the same start for every conversion: no data of
// its own in the caches and none left dirty by the one before (a read
// through a buffer twice the last-level cache evicts both, and the write-backs
// happen here, not in the next timed run), and a pause long enough for
// OpenCV's and PoCL's workers, which spin a while when they run out of work,
// to go to sleep.
class Settler {
public:
    Settler() : scratch(64u << 20, 1) {}

    void Settle()
    {
        uint64_t sum = 0;
        for (size_t i = 0; i < scratch.size(); i += 64) {
            sum += scratch[i];
        }
        benchmark::DoNotOptimize(sum);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    std::vector<uint8_t> scratch;
};

size_t BytesDiffering(const uint8_t *a, const uint8_t *b, size_t n)
{
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

// The conversions in turn, on the photograph or on random samples.
void BM_Conversions(benchmark::State &state, bool photographic)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    cv::setNumThreads(static_cast<int>(threads));

    orvex_host::HostSim sim;
    sim.UsePool(64u << 20);
    nxa_algo_mem_allocator_t record = sim.Allocator();
    orvex_host::Raw2xSettings settings;
    settings.gainR = 2.0f;
    settings.gainB = 1.6f;
    orvex_host::OpenClRaw2x opencl(settings);
    orvex_host::CpuRaw2x cpu(settings, threads);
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
        orvex_test::Photo photo;
        if (!orvex_test::LoadPhoto(std::string(ORVEX_PHOTO_DIR) + "motorcycle_left.png", &photo)) {
            state.SkipWithError("the photograph cannot be read");
        } else {
            // Divided by the white-balance gains, so that the balanced frame
            // is the photo again.
            const auto raw = orvex_test::PhotoMosaic(photo, kWidth, kHeight, kWidth, 0, 0, kBlack);
            const double ea =
                DemosaicError(cv::Mat(kHeight, kWidth, CV_16UC1, const_cast<uint16_t *>(raw.data())), photo, kEaRggb);
            const double swapped = DemosaicError(cv::Mat(kHeight, kWidth, CV_16UC1, const_cast<uint16_t *>(raw.data())),
                                                 photo, cv::COLOR_BayerRG2BGR_EA);
            state.counters["ea_rms_error"] = ea;
            state.counters["swapped_code_rms_error"] = swapped;
            if (!(ea * 2 < swapped)) {
                state.SkipWithError("the RGGB Bayer code does not give the photo's colours");
            }
            if (photographic) {
                for (size_t i = 0; i < raw.size(); ++i) {
                    const bool red = (i / kWidth) % 2 == 0 && i % 2 == 0;
                    const bool blue = (i / kWidth) % 2 == 1 && i % 2 == 1;
                    const double gain = red ? 2.0 : (blue ? 1.6 : 1.0);
                    streams.raw[i] = static_cast<uint16_t>(std::lround(kBlack + (raw[i] - kBlack) / gain));
                }
            }
        }
        std::vector<uint8_t> kernelImage(orvex_bench::kImageBytes);
        std::vector<uint8_t> sameWorkImage(orvex_bench::kImageBytes);
        cv::Mat bgr16;
        OpenCvSameWork sameWork;
        // Imports and the program's first launch, and OpenCV's first buffers.
        const bool warm = opencl.Process(&param, 0) == 0;
        cv::demosaicing(mosaic, bgr16, kEaRggb);
        sameWork.Run(mosaic, sameWorkImage.data());
        // The conversions in the order they run in each iteration; each one
        // returns false on failure.
        struct Conversion {
            const char *name;
            std::function<bool()> run;
            double coldMs = 0, warmMs = 0;
        };
        Conversion conversions[] = {
            {"kernel", [&] { return warm && opencl.Process(&param, 0) == 0; }},
            {"cpu", [&] { return cpu.Process(&param, 0) == 0; }},
            {"ea", [&] { return Demosaic(mosaic, &bgr16, kEaRggb); }},
            {"bilinear", [&] { return Demosaic(mosaic, &bgr16, kBilinearRggb); }},
            {"same_work", [&] { return sameWork.Run(mosaic, sameWorkImage.data()); }},
        };
        Settler settler;
        for (auto _ : state) {
            for (Conversion &c : conversions) {
                settler.Settle();
                auto t = Clock::now();
                bool ok = c.run();
                c.coldMs += Ms(t);
                t = Clock::now();
                ok = ok && c.run();
                c.warmMs += Ms(t);
                if (!ok) {
                    state.SkipWithError((std::string(c.name) + " conversion failed").c_str());
                    break;
                }
                if (&c == &conversions[0]) {
                    std::memcpy(kernelImage.data(), streams.yuv.get(), kernelImage.size());
                }
            }
        }
        const double n = static_cast<double>(state.iterations());
        const Conversion &kernel = conversions[0];
        for (const Conversion &c : conversions) {
            const std::string name = c.name;
            state.counters[name + "_ms"] = c.warmMs / n;
            state.counters[name + "_cold_ms"] = c.coldMs / n;
            if (&c != &kernel) {
                state.counters[name + "_vs_kernel"] = c.warmMs / kernel.warmMs;
                state.counters[name + "_vs_kernel_cold"] = c.coldMs / kernel.coldMs;
            }
        }
        state.counters["cpu_vs_same_work"] = conversions[1].warmMs / conversions[4].warmMs;
        // The kernel's image (copied after each launch) against the CPU object's.
        state.counters["objects_differ"] =
            static_cast<double>(BytesDiffering(kernelImage.data(), streams.yuv.get(), kernelImage.size()));
        if (photographic && !photo.rgb.empty()) {
            // The kernel's and OpenCV's images against the photo's own studio-range conversion.
            const auto ideal = orvex_test::PhotoNv12(photo, kWidth, kHeight, kWidth);
            const auto ours = orvex_test::Nv12Psnr(kernelImage.data(), ideal.data(), kWidth, kHeight, kWidth);
            const auto theirs = orvex_test::Nv12Psnr(sameWorkImage.data(), ideal.data(), kWidth, kHeight, kWidth);
            state.counters["kernel_luma_db"] = ours.luma;
            state.counters["kernel_chroma_db"] = ours.chroma;
            state.counters["same_work_luma_db"] = theirs.luma;
            state.counters["same_work_chroma_db"] = theirs.chroma;
        }
        state.SetLabel(std::string(photographic ? "photograph, " : "random, ") + std::to_string(threads) +
                       " threads, CPU object on " + cpu.LanesName() + ", OpenCV " + CV_VERSION);
    }
    DestroyOpencl();
    OrvexDestroy();
}

BENCHMARK_CAPTURE(BM_Conversions, photograph, true)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Conversions, random, false)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
