// Raw10To16Opt on fuzzed geometry and packing over an exactly sized source
// (format 10: height rows of its pitch) and destination: every sample must
// match the bit-by-bit model, and a geometry the unpacking refuses must leave
// the destination alone. Three inputs in four run one band worker on this
// thread instead, over fuzzed rows, which is much faster than starting four
// threads and shows band edges.
#include <vector>

#include "fuzz_input.h"
#include "hilog/hilog_capture.h"
#include "orvex/util/packed_raw.h"
#include "reference_unpack.h"

namespace {

using orvex_fuzz::HeapArray;
using orvex_fuzz::Input;

constexpr int kMaxWidth = 300;
constexpr int kMaxHeight = 24;
constexpr size_t kMaxSourceBytes = 1U << 16;
constexpr uint32_t kMaxStride = 1024;
constexpr uint16_t kSentinel = 0xA5A5;

// Small signed values: mostly in range, sometimes a little below zero.
int Signed(uint32_t raw, int limit)
{
    return static_cast<int>(raw % static_cast<uint32_t>(limit + 9)) - 8;
}

std::vector<uint8_t> SourceBytes(Input &in, size_t n)
{
    const std::string pattern = in.Rest();
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = pattern.empty() ? static_cast<uint8_t>(i * 37) : static_cast<uint8_t>(pattern[i % pattern.size()]);
    }
    return out;
}

void Discard(void *, int, int, unsigned int, const char *, const char *) {}

struct Frame {
    int format;
    int width;
    int height;
    int stride;
    bool refused;
};

// Rows [first, last) of a band; other rows keep the sentinel. The model
// reads the frame as if it ended after `modelRows` rows: the frame's height
// for Raw10To16Opt, the band's end for a band worker called on its own.
void CheckRows(const Frame &f, const std::vector<uint8_t> &frame, const uint16_t *dst, int first, int last,
               int modelRows)
{
    const std::vector<uint16_t> want = orvex_test::ReferenceFrame(frame, f.format, f.width, modelRows, f.stride);
    const size_t samples = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    for (size_t i = 0; i < samples; ++i) {
        const int row = static_cast<int>(i / static_cast<size_t>(f.width));
        ORVEX_FUZZ_CHECK(dst[i] == (row >= first && row < last ? want[i] : kSentinel));
    }
}

// One worker over fuzzed rows; a band it must refuse or skip leaves the
// destination as it was.
void RunBand(const Frame &f, const std::vector<uint8_t> &frame, UnpackBand band)
{
    if (band.startRow > f.height || band.endRow > f.height) {
        return;
    }
    (f.format == orvex_test::kFormatRaw10 ? Raw10To16Caller : MipiRawTo16Caller)(&band);
    const bool skipped = band.startRow < 0 || band.endRow < band.startRow;
    if (skipped || f.refused) {
        ORVEX_FUZZ_CHECK(band.result == (skipped ? 0 : ORVEX_UNPACK_OUT_OF_BOUNDS));
        ORVEX_FUZZ_CHECK(band.dst[0] == kSentinel);
        return;
    }
    ORVEX_FUZZ_CHECK(band.result == 0);
    CheckRows(f, frame, band.dst, band.startRow, band.endRow, band.endRow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (HilogCaptureSetSink(Discard, nullptr), true);
    (void)quiet;
    Input in(data, size);
    const uint8_t mode = in.Byte();
    Frame f{};
    f.format = (mode & 1) != 0 ? orvex_test::kFormatRaw10 : static_cast<int>(in.Byte());
    f.width = Signed(in.U16(), kMaxWidth);
    f.height = Signed(in.Byte(), kMaxHeight);
    f.stride = static_cast<int>(in.U16() % kMaxStride);
    f.refused = f.width < 0 || f.height < 0;
    const int first = Signed(in.Byte(), f.height);
    const int last = Signed(in.Byte(), f.height);
    const size_t extent = f.refused ? 1 : orvex_test::SourceBytes(f.format, f.width, f.height, f.stride);
    if (extent > kMaxSourceBytes) {
        return 0;
    }
    const std::vector<uint8_t> frame = SourceBytes(in, extent);
    HeapArray<uint8_t> src(extent);
    if (extent != 0) {
        std::memcpy(src.data, frame.data(), extent);
    }
    const size_t samples = f.refused ? 1 : static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    HeapArray<uint16_t> dst(samples);
    std::fill(dst.data, dst.data + (samples == 0 ? 1 : samples), kSentinel);
    auto *packed = reinterpret_cast<unsigned short *>(src.data);
    if ((mode & 6) != 0) {
        RunBand(f, frame, UnpackBand{packed, dst.data, f.width, f.stride, first, last, 0});
        return 0;
    }
    const int rc = Raw10To16Opt(packed, dst.data, f.width, f.height, f.stride, f.format);
    if (f.refused) {
        // Nothing of a refused frame is converted.
        ORVEX_FUZZ_CHECK(rc == 0 || rc == ORVEX_UNPACK_OUT_OF_BOUNDS);
        ORVEX_FUZZ_CHECK(dst.data[0] == kSentinel);
        return 0;
    }
    ORVEX_FUZZ_CHECK(rc == 0);
    CheckRows(f, frame, dst.data, 0, f.height, f.height);
    return 0;
}
