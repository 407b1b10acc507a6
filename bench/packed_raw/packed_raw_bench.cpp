// Raw10To16Opt on a 4000 x 3000 frame of each packing, beside its two
// baselines: copying the same 24 000 000 output bytes over the same five
// threads (the memory-bandwidth bound), and a plain per-sample decoder on
// one thread. Compare medians:
//   packed_raw_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstring>
#include <random>
#include <vector>

#include "hilog/hilog_capture.h"
#include "orvex/util/packed_raw.h"
#include "utils/packed_raw/unpack_kernels.h"

namespace {

// Every benchmark here takes its memory from one Buffers object, built on first use, and writes to
// the same output array. The first benchmark argument picks the packing and the second, where
// there is one, picks a converter set. Rates count output bytes, so the copy, the plain decoders
// and the unpacker can be compared directly.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Four samples take five bytes, so the width must stay a multiple of 4: 4000 / 4 * 5 = 5000 bytes
// a row.
constexpr int kMipiStride = kWidth / 4 * 5;
constexpr int kRaw10Pitch = 5008;  // (4000 * 10 / 16) units rounded up to 8, in bytes
constexpr int kFormatRaw10 = 10;
constexpr int kFormatMipi = 0;
constexpr size_t kSamples = static_cast<size_t>(kWidth) * kHeight;

// The unpacker logs four debug lines per call; they are dropped here so
// that the console does not weigh on the figures.
void DropLog(void *, int, int, unsigned int, const char *, const char *) {}

struct Buffers {
    // Sized for the wider raw10 rows (5008 bytes), which also covers the 5000-byte MIPI rows, so
    // one buffer feeds both decoders.
    std::vector<uint8_t> packed;
    std::vector<uint16_t> out;
    std::vector<uint16_t> copySrc;
    Buffers() :
        packed(static_cast<size_t>(kRaw10Pitch) * kHeight),
        out(kSamples, 1),  // touched once so that no run pays for page faults
        copySrc(kSamples, 2)
    {
        // The fixed seed gives each run the same bytes. Any byte pattern decodes in either
        // packing, so random data needs no encoding step.
        std::mt19937 gen(7);
        for (auto &b : packed) {
            b = static_cast<uint8_t>(gen());
        }
        HilogCaptureSetSink(DropLog, nullptr);
    }
};

Buffers &Shared()
{
    // Built at the first call, which each benchmark makes before its timed loop, so the filling is
    // never measured.
    static Buffers buffers;
    return buffers;
}

int FormatOf(const benchmark::State &state)
{
    // The argument is an index, not a format code: 0 selects raw10, although 0 as a code means
    // MIPI.
    return state.range(0) == 0 ? kFormatRaw10 : kFormatMipi;
}

// Call it after the timed loop, when the iteration count is final, and only from benchmarks
// registered with a packing argument, since FormatOf reads it.
void Label(benchmark::State &state, const char *what)
{
    state.SetLabel(std::string(FormatOf(state) == kFormatRaw10 ? "raw10 " : "mipi ") + what);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSamples * 2);
}

// Baseline 1: the output bytes copied in the unpacker's band split.
struct CopyBand {
    const uint16_t *src;
    uint16_t *dst;
    size_t first;
    size_t count;
};

void *CopyBandRows(void *arg)
{
    const auto *band = static_cast<const CopyBand *>(arg);
    std::memcpy(band->dst + band->first, band->src + band->first, band->count * sizeof(uint16_t));
    return nullptr;
}

void BM_ThreadedCopy(benchmark::State &state)
{
    Buffers &b = Shared();
    // 3 000 000 samples a band; band 2, for example, starts at sample 6 000 000. The bands don't
    // overlap, so the threads need no lock.
    const size_t bandSamples = kSamples / 4;
    for (auto _ : state) {
        CopyBand bands[4];
        pthread_t threads[4];
        for (int i = 0; i < 4; ++i) {
            bands[i] = CopyBand{b.copySrc.data(), b.out.data(), bandSamples * i, bandSamples};
            pthread_create(&threads[i], nullptr, CopyBandRows, &bands[i]);
        }
        for (pthread_t t : threads) {
            // Each thread reads its entry in bands, which lives on this stack frame, so all must
            // be joined before the iteration ends.
            pthread_join(t, nullptr);
        }
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("five-thread copy of the output bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSamples * 2);
}

// Baseline 2: one sample at a time, from its bit (or byte) position.
void PlainRaw10(const uint8_t *src, uint16_t *dst)
{
    for (int r = 0; r < kHeight; ++r) {
        const uint8_t *row = src + static_cast<size_t>(r) * kRaw10Pitch;
        for (int i = 0; i < kWidth; ++i) {
            const size_t bit = static_cast<size_t>(i) * 10;
            // A sample starts at bit 0, 2, 4 or 6 of its byte, so two bytes always hold its 10
            // bits. Sample 1 starts at bit 10: bytes 1 and 2, shifted right by 2.
            const unsigned window = row[bit / 8] | (row[bit / 8 + 1] << 8);
            dst[static_cast<size_t>(r) * kWidth + i] = static_cast<uint16_t>((window >> (bit % 8)) & 0x3FF);
        }
    }
}

void PlainMipi(const uint8_t *src, uint16_t *dst)
{
    for (int r = 0; r < kHeight; ++r) {
        const uint8_t *row = src + static_cast<size_t>(r) * kMipiStride;
        for (int i = 0; i < kWidth; ++i) {
            // The fifth byte of a group holds the low two bits of its four samples. Sample 5 has k
            // = 1: with group[1] = 0x80 and group[4] = 0x0C it gives 512 | 3 = 515.
            const uint8_t *group = row + (i / 4) * 5;
            const int k = i % 4;
            dst[static_cast<size_t>(r) * kWidth + i] =
                static_cast<uint16_t>((group[k] << 2) | ((group[4] >> (2 * k)) & 3));
        }
    }
}

void BM_PlainDecoder(benchmark::State &state)
{
    Buffers &b = Shared();
    for (auto _ : state) {
        (FormatOf(state) == kFormatRaw10 ? PlainRaw10 : PlainMipi)(b.packed.data(), b.out.data());
        benchmark::ClobberMemory();
    }
    Label(state, "plain per-sample decoder, one thread");
}

void Unpack(benchmark::State &state, const orvex_unpack::RowKernels *kernels)
{
    Buffers &b = Shared();
    // Set before the loop and reset to null after it, so that a forced set does not carry over
    // into later benchmarks.
    orvex_unpack::OverrideKernels(kernels);
    const int format = FormatOf(state);
    const int stride = format == kFormatRaw10 ? 0 : kMipiStride;
    auto *src = reinterpret_cast<unsigned short *>(b.packed.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Raw10To16Opt(src, b.out.data(), kWidth, kHeight, stride, format));
        benchmark::ClobberMemory();
    }
    orvex_unpack::OverrideKernels(nullptr);
    Label(state, kernels != nullptr ? kernels->name : "Raw10To16Opt, automatic choice");
}

void BM_Raw10To16Opt(benchmark::State &state)
{
    Unpack(state, nullptr);
}

// Each converter set the processor supports, through the same threads.
void BM_Raw10To16OptPath(benchmark::State &state)
{
    size_t n = 0;
    const orvex_unpack::RowKernels *const *all = orvex_unpack::AllKernels(&n);
    const auto *kernels = all[static_cast<size_t>(state.range(1)) % n];
    // Checked before Unpack, so an unsupported set is neither installed nor run.
    if (!kernels->supported()) {
        state.SkipWithError("converter set not supported here");
        return;
    }
    Unpack(state, kernels);
}

size_t KernelCount()
{
    size_t n = 0;
    orvex_unpack::AllKernels(&n);
    return n;
}

// Pairs both packings with each converter index; three sets, for instance, would give six runs.
void PathArgs(benchmark::internal::Benchmark *b)
{
    for (int format = 0; format < 2; ++format) {
        for (size_t k = 0; k < KernelCount(); ++k) {
            b->Args({format, static_cast<int64_t>(k)});
        }
    }
}

// Wall time is used because the copying happens in other threads, which the main thread's CPU time
// would miss.
BENCHMARK(BM_ThreadedCopy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw10To16Opt)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecoder)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw10To16OptPath)->Apply(PathArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
