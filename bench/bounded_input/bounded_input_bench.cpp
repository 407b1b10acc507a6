// sscanf_s against the C library's sscanf on one line of integer, string
// and hexadecimal fields, and strcpy_s against strlen plus memcpy, each
// next to its baseline in the same run. Report ratios of medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvex/util/nxguardc.h"

namespace {

const char kLine[] = "1920,1080 profile-name 0x1f";

void BM_sscanf_s(benchmark::State &state)
{
    int w = 0;
    int h = 0;
    unsigned flags = 0;
    char name[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(sscanf_s(kLine, "%d,%d %31s %x", &w, &h, name, 32U, &flags));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_sscanf_s);

void BM_sscanf(benchmark::State &state)
{
    int w = 0;
    int h = 0;
    unsigned flags = 0;
    char name[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::sscanf(kLine, "%d,%d %31s %x", &w, &h, name, &flags));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_sscanf);

struct CopyBuffers {
    explicit CopyBuffers(size_t len) : src(len + 1, 'a'), dest(len + 1) { src[len] = '\0'; }
    std::vector<char> src;
    std::vector<char> dest;
};

void BM_strcpy_s(benchmark::State &state)
{
    CopyBuffers b(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(strcpy_s(b.dest.data(), b.dest.size(), b.src.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_strcpy_s)->Arg(8)->Arg(64)->Arg(4096);

void BM_strlen_memcpy(benchmark::State &state)
{
    CopyBuffers b(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const char *src = b.src.data();
        benchmark::DoNotOptimize(src);
        std::memcpy(b.dest.data(), src, std::strlen(src) + 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_strlen_memcpy)->Arg(8)->Arg(64)->Arg(4096);

}  // namespace
