// memcpy_s and memset_s beside the C library's memcpy and memset, on the
// same buffers and sizes. Compare the medians of each pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "orvex/util/nxguardc.h"

namespace {

// Source and destination in one allocation, both 64-byte aligned and half a
// page apart modulo the page size, so that no run pays for addresses that
// alias in the caches more than a real caller would.
class Buffers {
public:
    explicit Buffers(size_t n) : bytes(n), memory(Span(n) * 2 + kAlign, 0x5A) {}
    unsigned char *Src() { return Base(); }
    unsigned char *Dst() { return Base() + Span(bytes); }

private:
    static constexpr size_t kAlign = 64;
    static constexpr size_t kPage = 4096;
    static size_t Span(size_t n) { return (n + kPage - 1) / kPage * kPage + kPage / 2; }
    unsigned char *Base()
    {
        auto p = reinterpret_cast<uintptr_t>(memory.data());
        return memory.data() + ((kAlign - p % kAlign) % kAlign);
    }
    size_t bytes;
    std::vector<unsigned char> memory;
};

void BM_memcpy(benchmark::State &state)
{
    size_t n = static_cast<size_t>(state.range(0));
    Buffers b(n);
    for (auto _ : state) {
        std::memcpy(b.Dst(), b.Src(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

template <errno_t (*Copy)(void *, size_t, const void *, size_t)>
void BM_copy_s(benchmark::State &state)
{
    size_t n = static_cast<size_t>(state.range(0));
    Buffers b(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Copy(b.Dst(), n, b.Src(), n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_memset(benchmark::State &state)
{
    size_t n = static_cast<size_t>(state.range(0));
    Buffers b(n);
    for (auto _ : state) {
        std::memset(b.Dst(), 0x3C, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

template <errno_t (*Set)(void *, size_t, int, size_t)>
void BM_set_s(benchmark::State &state)
{
    size_t n = static_cast<size_t>(state.range(0));
    Buffers b(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Set(b.Dst(), n, 0x3C, n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

#define ORVEX_SIZES Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20)

BENCHMARK(BM_memcpy)->ORVEX_SIZES;
BENCHMARK_TEMPLATE(BM_copy_s, memcpy_s)->ORVEX_SIZES;
BENCHMARK_TEMPLATE(BM_copy_s, memcpy_sOptAsm)->ORVEX_SIZES;
BENCHMARK(BM_memset)->ORVEX_SIZES;
BENCHMARK_TEMPLATE(BM_set_s, memset_s)->ORVEX_SIZES;
BENCHMARK_TEMPLATE(BM_set_s, memset_sOptAsm)->ORVEX_SIZES;

}  // namespace
