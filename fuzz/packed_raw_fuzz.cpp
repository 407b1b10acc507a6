// Raw10To16Opt on fuzzed geometry and packing over an exactly sized source
// and destination: every sample must match the bit-by-bit model, and a
// geometry the unpacking refuses must leave the destination alone.
#include <vector>

#include "fuzz_input.h"
#include "reference_unpack.h"
#include "utils/packed_raw/packed_raw.h"

namespace {

using orvex_fuzz::HeapArray;
using orvex_fuzz::Input;

constexpr int kMaxWidth = 2048;
constexpr int kMaxHeight = 40;
constexpr size_t kMaxSourceBytes = 1U << 20;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const int format = (in.Byte() & 1) != 0 ? orvex_test::kFormatRaw10 : static_cast<int>(in.Byte());
    const int width = Signed(in.U16(), kMaxWidth);
    const int height = Signed(in.Byte(), kMaxHeight);
    const int stride = static_cast<int>(in.U16());
    const bool refused = width < 0 || height < 0;
    const size_t extent = refused ? 1 : orvex_test::SourceBytes(format, width, height, stride);
    if (extent > kMaxSourceBytes) {
        return 0;
    }
    std::vector<uint8_t> frame = SourceBytes(in, extent);
    HeapArray<uint8_t> src(extent);
    if (extent != 0) {
        std::memcpy(src.data, frame.data(), extent);
    }
    const size_t samples = refused ? 1 : static_cast<size_t>(width) * static_cast<size_t>(height);
    HeapArray<uint16_t> dst(samples);
    std::fill(dst.data, dst.data + (samples == 0 ? 1 : samples), kSentinel);

    const int rc = Raw10To16Opt(reinterpret_cast<unsigned short *>(src.data), dst.data, width, height, stride, format);
    if (refused) {
        // Nothing of a refused frame is converted.
        ORVEX_FUZZ_CHECK(rc == 0 || rc == ORVEX_UNPACK_OUT_OF_BOUNDS);
        ORVEX_FUZZ_CHECK(dst.data[0] == kSentinel);
        return 0;
    }
    ORVEX_FUZZ_CHECK(rc == 0);
    const std::vector<uint16_t> want = orvex_test::ReferenceFrame(frame, format, width, height, stride);
    ORVEX_FUZZ_CHECK(std::equal(want.begin(), want.end(), dst.data));
    return 0;
}
