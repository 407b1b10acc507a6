// Logger costs beside their baselines, measured in the same run:
//  - a message at a disabled level (goal: at most 2 ns per call), through
//    the entry point and through the library's level macro, against a
//    call of an empty function of this program taking the same arguments,
//    and against the cheapest call into the library (GetIntProperty, which
//    returns a constant): built as log_bench the library is the shared one
//    and every call into it goes through the PLT; built as log_bench_static
//    it is linked in, as calls from inside a static build would be;
//  - an enabled message through the file printer against the same line
//    (local time, pid, tid, level, tag, message) written with fprintf and
//    fflush (goal: ratio at most 1.3).
// Run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// and compare medians.
#include <benchmark/benchmark.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "log/orvex_log.h"
#include "orvex/util/logger.h"
#include "orvex/util/property.h"

namespace {

const char kTag[] = "ORVEX_NEW_AP";
const char kFormat[] = "%s, %s, %d, frame %u done in %d us\n";

std::string TempPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

__attribute__((noinline)) void EmptyCall(const char *tag, const char *fmt, ...)
{
    benchmark::DoNotOptimize(tag);
    benchmark::DoNotOptimize(fmt);
}

void BM_DisabledLevel_Baseline(benchmark::State &state)
{
    unsigned frame = 0;
    for (auto _ : state) {
        EmptyCall(kTag, kFormat, "bench.cpp", __func__, __LINE__, frame++, 17);
    }
}
BENCHMARK(BM_DisabledLevel_Baseline);

void BM_DisabledLevel_LibraryCallFloor(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(VXC::GetIntProperty(kTag));
    }
}
BENCHMARK(BM_DisabledLevel_LibraryCallFloor);

void BM_DisabledLevel_Logger(benchmark::State &state)
{
    unsigned frame = 0;
    for (auto _ : state) {
        VXC::Logger::V(kTag, kFormat, "bench.cpp", __func__, __LINE__, frame++, 17);
    }
}
BENCHMARK(BM_DisabledLevel_Logger);

// The library's own call sites log through the level macros.
void BM_DisabledLevel_Macro(benchmark::State &state)
{
    unsigned frame = 0;
    for (auto _ : state) {
        ORVEX_LOGV("frame %u done in %d us\n", frame, 17);
        benchmark::DoNotOptimize(++frame);
    }
}
BENCHMARK(BM_DisabledLevel_Macro);

// What a C programmer writes for the same line: time, ids, fprintf, fflush.
void BM_FileLine_FprintfFflush(benchmark::State &state)
{
    const std::string path = TempPath("orvex_bench_fprintf.log");
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot open the output file");
        return;
    }
    unsigned frame = 0;
    for (auto _ : state) {
        struct timeval tv {};
        gettimeofday(&tv, nullptr);
        struct tm local {};
        localtime_r(&tv.tv_sec, &local);
        char stamp[20];
        strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
        std::fprintf(file, "%s.%03d %6d %6d %sREVodivaz.%s: %s, %s, %d, frame %u done in %d us\n", stamp,
                     static_cast<int>(tv.tv_usec / 1000), getpid(), gettid(), "I ", kTag, "bench.cpp", __func__,
                     __LINE__, frame++, 17);
        std::fflush(file);
    }
    std::fclose(file);
    std::remove(path.c_str());
}
BENCHMARK(BM_FileLine_FprintfFflush);

void BM_FileLine_Logger(benchmark::State &state)
{
    const std::string path = TempPath("orvex_bench_logger.log");
    VXC::Logger::InitFileTiming(path);
    unsigned frame = 0;
    for (auto _ : state) {
        VXC::Logger::I(kTag, kFormat, "bench.cpp", __func__, __LINE__, frame++, 17);
    }
    VXC::Logger::Release();
    std::remove(path.c_str());
}
BENCHMARK(BM_FileLine_Logger);

}  // namespace
