// vsnprintf_s beside the C library's vsnprintf on log-style formats, each
// into a 1024-byte buffer as the logger formats. Compare the medians of each pair.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>

#include "orvex/util/nxguardc.h"

namespace {

constexpr size_t kBuf = 1024;

int Library(char *dest, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf(dest, kBuf, fmt, ap);
    va_end(ap);
    return r;
}

int Bounded(char *dest, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf_s(dest, kBuf, kBuf - 1, fmt, ap);
    va_end(ap);
    return r;
}

using Formatter = int (*)(char *, const char *, ...);

// The line of the mix with the most integer conversions: 64-bit values,
// padded and zero-filled fields.
int IntegerLine(Formatter f, char *dest, int i)
{
    return f(dest, "%s, %s, %d, frame %lld ts %lld width %5d height %5d stride %08x\n", "raw_2_yuv.cpp", "Process", 301,
             static_cast<long long>(i) * 1000003, 1700000000123456LL, 4000, 3000, 5120);
}

// One log line of each kind the library writes: prefix and plain text,
// integers, hexadecimal and pointers, padded fields, 64-bit values.
int LogMix(Formatter f, char *dest, int i)
{
    int n = f(dest, "%s, %s, %d, session created, key %u\n", "session_mgr.cpp", "GetSession", 118, 7u);
    n += f(dest, "%s, %s, %d, buffer %p fd %d size %u offset %x\n", "ostra_malloc.cpp", "MallocAlign", 64,
           static_cast<void *>(dest), 23, 1 << 20, 4096);
    n += f(dest, "%s, %s, %d, [%-12s] state %-8s ret %5d\n", "session.cpp", "Destory", 88, "release", "queued", i);
    n += IntegerLine(f, dest, i);
    n += f(dest, "%s, %s, %d, guardc function failed, err = %d\n", "raw_2_yuv.cpp", "CopyOut", 412, 162);
    return n;
}

// Formats the lines of one call of Lines per iteration, with a counter for
// the values that change.
template <Formatter F, int (*Lines)(Formatter, char *, int)>
void RunLines(benchmark::State &state)
{
    char dest[kBuf];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Lines(F, dest, ++i));
        benchmark::ClobberMemory();
    }
}

template <Formatter F>
void BM_LogMix(benchmark::State &state)
{
    RunLines<F, LogMix>(state);
}

template <Formatter F>
void BM_IntegerLine(benchmark::State &state)
{
    RunLines<F, IntegerLine>(state);
}

template <Formatter F>
void BM_PlainText(benchmark::State &state)
{
    char dest[kBuf];
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(dest, "%s, %s, %d, the stage finished without errors and released its buffers\n",
                                   "pre_process_raw_data.cpp", "Run", 77));
        benchmark::ClobberMemory();
    }
}

// The timing line: its floating conversion goes to the C library, so this
// pair shows what the delegation costs on top.
template <Formatter F>
void BM_TimingLine(benchmark::State &state)
{
    char dest[kBuf];
    double ms = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(dest, "[ORVEX_TIME]===%-35s=== cost: %lf ms\n", "Raw10To16Opt", ms));
        benchmark::ClobberMemory();
        ms += 0.125;
    }
}

BENCHMARK_TEMPLATE(BM_LogMix, Library);
BENCHMARK_TEMPLATE(BM_LogMix, Bounded);
BENCHMARK_TEMPLATE(BM_IntegerLine, Library);
BENCHMARK_TEMPLATE(BM_IntegerLine, Bounded);
BENCHMARK_TEMPLATE(BM_PlainText, Library);
BENCHMARK_TEMPLATE(BM_PlainText, Bounded);
BENCHMARK_TEMPLATE(BM_TimingLine, Library);
BENCHMARK_TEMPLATE(BM_TimingLine, Bounded);

}  // namespace
