// The stage's output copy (orvex_copy::CopyImage: memcpy_s in bands on four
// worker threads and the caller, one memcpy_s below its threshold) beside
// memcpy on four threads and on one, and memcpy_s on one, at sizes around
// the threshold and at 4000 x 3000 (18 000 000 bytes). Each copy takes the
// next pair of buffers from a ring of over 96 MB, so that, as in a frame, its
// bytes are not in the caches. All four are timed in each iteration, so each
// ratio compares copies made under the same load:
//   ratio_4t     CopyImage / four-thread memcpy   (goal at 18 MB: <= 1.2)
//   ratio_1t     CopyImage / one-thread memcpy_s  (below 1: the threads pay)
//   banded_1t    the banded copy forced at this size / one-thread memcpy_s
//   copy_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "four_thread_copy.h"
#include "frame_streams.h"
#include "postprocess/image_copy.h"

namespace {

using orvex_bench::Clock;
using orvex_bench::Ms;

constexpr size_t kRingBytes = 96u << 20;

void BM_OutputCopy(benchmark::State &state)
{
    const auto bytes = static_cast<size_t>(state.range(0));
    const size_t pairs = (kRingBytes + 2 * bytes - 1) / (2 * bytes);
    // Every page faulted in before the first copy.
    std::vector<std::vector<unsigned char>> src(pairs, std::vector<unsigned char>(bytes, 3));
    std::vector<std::vector<unsigned char>> dst(pairs, std::vector<unsigned char>(bytes, 4));
    size_t next = 0;
    auto pair = [&](unsigned char **d, const unsigned char **s) {
        *d = dst[next].data();
        *s = src[next].data();
        next = (next + 1) % pairs;
    };
    double stage = 0.0;
    double four = 0.0;
    double one = 0.0;
    double banded = 0.0;
    unsigned char *d = nullptr;
    const unsigned char *s = nullptr;
    for (auto _ : state) {
        pair(&d, &s);
        auto t = Clock::now();
        if (orvex_copy::CopyImage(d, s, bytes) != 0) {
            state.SkipWithError("CopyImage refused");
            return;
        }
        benchmark::ClobberMemory();
        stage += Ms(t);
        pair(&d, &s);
        t = Clock::now();
        orvex_bench::FourThreadCopy(d, s, bytes);
        benchmark::ClobberMemory();
        four += Ms(t);
        pair(&d, &s);
        t = Clock::now();
        (void)memcpy_s(d, bytes, s, bytes);
        benchmark::ClobberMemory();
        one += Ms(t);
        pair(&d, &s);
        t = Clock::now();
        (void)orvex_copy::CopyInBands(d, s, bytes, orvex_copy::kCopyBands);
        benchmark::ClobberMemory();
        banded += Ms(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["stage_ms"] = stage / n;
    state.counters["memcpy_4t_ms"] = four / n;
    state.counters["memcpy_s_1t_ms"] = one / n;
    state.counters["ratio_4t"] = stage / four;
    state.counters["ratio_1t"] = stage / one;
    state.counters["banded_1t"] = banded / one;
}

BENCHMARK(BM_OutputCopy)
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Arg(3 << 20)
    ->Arg(4 << 20)
    ->Arg(8 << 20)
    ->Arg(18000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
