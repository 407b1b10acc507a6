// What the library's trace calls cost a frame, measured side by side in one
// run: the frame of frame_bench (4000 x 3000, the OpenCL raw2x object)
// through liborvexV3.so and through liborvexV3_untraced.so, the same
// sources built with every trace call compiled out (ORVEX_TRACE off). Each
// is opened, with a host of its own, from a runner module of its own
// (trace_cost_frame.cpp), so the two never share a symbol.
//
//   BM_TraceOff/0, /1   per iteration one frame through each library, the
//                       order alternating; per-frame mode (0) and burst
//                       mode (1). Counters: traced_ms and untraced_ms (the
//                       means), ratio (of the means), median_ratio (of the
//                       iterations' ratios)
//   BM_SameLibrary/0,/1 the same with liborvexV3.so on both sides: the noise
//                       floor of the ratio on this machine at this time
//   BM_TraceOn/0, /1    the same while a trace is taken into a file: what
//                       tracing costs, with spans_per_frame and
//                       trace_bytes_per_frame
//   BM_OffSpan          a span's start and finish while no trace is taken,
//                       as the library makes them: ns per span
// Goal: BM_TraceOff ratio <= 1.01.
//   trace_cost_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hilog/hilog_capture.h"
#include "hitrace/trace.h"
#include "hitrace/trace_standin.h"
#include "trace_cost_frame.h"

namespace {

struct Runner {
    TraceCostBurst burst = nullptr;
    TraceCostFrame frame = nullptr;
    std::string fault;

    explicit Runner(const char *path)
    {
        void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            fault = dlerror();
            return;
        }
        auto setUp = reinterpret_cast<TraceCostSetUp>(dlsym(module, ORVEX_TRACE_COST_SET_UP));
        burst = reinterpret_cast<TraceCostBurst>(dlsym(module, ORVEX_TRACE_COST_BURST));
        frame = reinterpret_cast<TraceCostFrame>(dlsym(module, ORVEX_TRACE_COST_FRAME));
        if (setUp == nullptr || burst == nullptr || frame == nullptr) {
            fault = std::string("entries missing in ") + path;
        } else if (setUp() != 0) {
            fault = std::string("the first frame failed in ") + path;
        }
    }
};

void QuietLog(void *, int, int, unsigned int, const char *, const char *) {}

struct Runners {
    Runners() : traced(ORVEX_TRACED_RUNNER), untraced(ORVEX_UNTRACED_RUNNER) {}
    Runner traced;
    Runner untraced;
};

// Made once, with a warm-up of frames through both before any is timed.
Runners &TheRunners()
{
    static Runners *runners = [] {
        HilogCaptureSetSink(QuietLog, nullptr);
        auto *r = new Runners;
        constexpr int kWarmUpFrames = 30;
        for (int i = 0; i < kWarmUpFrames && r->traced.fault.empty() && r->untraced.fault.empty(); ++i) {
            r->traced.frame();
            r->untraced.frame();
        }
        return r;
    }();
    return *runners;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Frames through two runners, in turn, the order alternating; false once a
// frame failed. Counters <a>_ms and <b>_ms are the means, ratio a / b.
bool FramesSideBySide(benchmark::State &state, Runner &a, Runner &b, const std::string &aName, const std::string &bName)
{
    const int burst = static_cast<int>(state.range(0));
    if (!a.fault.empty() || !b.fault.empty()) {
        state.SkipWithError((a.fault + " " + b.fault).c_str());
        return false;
    }
    if (a.burst(burst) != 0 || b.burst(burst) != 0) {
        state.SkipWithError("OrvexSetBurstMode refused");
        return false;
    }
    double aSum = 0.0;
    double bSum = 0.0;
    std::vector<double> ratios;
    bool aFirst = true;
    for (auto _ : state) {
        const double first = aFirst ? a.frame() : b.frame();
        const double second = aFirst ? b.frame() : a.frame();
        const double aMs = aFirst ? first : second;
        const double bMs = aFirst ? second : first;
        aFirst = !aFirst;
        if (aMs < 0.0 || bMs < 0.0) {
            state.SkipWithError("a frame failed");
            return false;
        }
        aSum += aMs;
        bSum += bMs;
        ratios.push_back(aMs / bMs);
    }
    a.burst(0);
    b.burst(0);
    const double n = static_cast<double>(state.iterations());
    state.counters[aName + "_ms"] = aSum / n;
    state.counters[bName + "_ms"] = bSum / n;
    state.counters["ratio"] = aSum / bSum;
    state.counters["median_ratio"] = Median(ratios);
    state.SetLabel(burst != 0 ? "burst mode" : "per-frame mode");
    return true;
}

void BM_TraceOff(benchmark::State &state)
{
    Runners &r = TheRunners();
    FramesSideBySide(state, r.traced, r.untraced, "traced", "untraced");
}

// The noise floor of the ratio: the traced library's frames, alternately
// counted as the one or the other.
void BM_SameLibrary(benchmark::State &state)
{
    Runners &r = TheRunners();
    FramesSideBySide(state, r.traced, r.traced, "odd", "even");
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

void BM_TraceOn(benchmark::State &state)
{
    Runners &r = TheRunners();
    char path[] = "/tmp/orvex_trace_cost.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || HiTraceStandinOpen(path) != 0) {
        state.SkipWithError("cannot write a trace file in /tmp");
        return;
    }
    close(fd);
    const bool ran = FramesSideBySide(state, r.traced, r.untraced, "traced", "untraced");
    HiTraceStandinClose();
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    if (ran) {
        // Both libraries ran one frame per iteration; only one traced.
        const double frames = static_cast<double>(state.iterations());
        state.counters["spans_per_frame"] = static_cast<double>(Count(text, "\"ph\":\"B\"")) / frames;
        state.counters["trace_bytes_per_frame"] = static_cast<double>(text.size()) / frames;
    }
}

void BM_OffSpan(benchmark::State &state)
{
    for (auto _ : state) {
        OH_HiTrace_StartTrace("orvex.unpack.band");
        OH_HiTrace_FinishTrace();
    }
    state.SetLabel("start + finish, no trace taken");
}

BENCHMARK(BM_TraceOff)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_SameLibrary)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_TraceOn)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OffSpan);

}  // namespace
