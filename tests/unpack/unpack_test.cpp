// Raw10To16Opt and its workers against the bit-by-bit model, on every row
// converter set this machine can run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "guard_page.h"
#include "log_capture.h"
#include "log_lines.h"
#include "orvex/util/packed_raw.h"
#include "reference_unpack.h"
#include "utils/packed_raw/unpack_kernels.h"

namespace {

using orvex_test::kFormatMipi;
using orvex_test::kFormatRaw10;

constexpr uint16_t kSentinel = 0xA5A5;
constexpr int kLogDebug = orvex_test::kLevelDebug;
constexpr int kLogError = orvex_test::kLevelError;

std::vector<const orvex_unpack::RowKernels *> SupportedKernels()
{
    size_t n = 0;
    const orvex_unpack::RowKernels *const *all = orvex_unpack::AllKernels(&n);
    std::vector<const orvex_unpack::RowKernels *> out;
    for (size_t i = 0; i < n; ++i) {
        if (all[i]->supported()) {
            out.push_back(all[i]);
        }
    }
    return out;
}

// Runs the test body with one converter set forced, and restores the choice.
class KernelsTest : public ::testing::TestWithParam<const orvex_unpack::RowKernels *> {
protected:
    void SetUp() override { orvex_unpack::OverrideKernels(GetParam()); }
    void TearDown() override { orvex_unpack::OverrideKernels(nullptr); }
};

std::string KernelsName(const ::testing::TestParamInfo<const orvex_unpack::RowKernels *> &info)
{
    return info.param->name;
}

struct Frame {
    int format;
    int width;
    int height;
    int stride;
    std::vector<uint8_t> packed;
};

Frame RandomFrame(int format, int width, int height, int stride, uint32_t seed)
{
    const size_t bytes = orvex_test::SourceBytes(format, width, height, stride);
    return Frame{format, width, height, stride, orvex_test::RandomBytes(std::max<size_t>(bytes, 1), seed)};
}

// Unpacks into a sentinel-filled output with a guard area behind the frame
// and checks both the samples and the guard.
void ExpectUnpacksLikeModel(Frame &f)
{
    const size_t samples = static_cast<size_t>(f.width) * f.height;
    const size_t guard = 16;
    std::vector<uint16_t> out(samples + guard, kSentinel);
    const int rc = Raw10To16Opt(orvex_test::AsSource(f.packed), out.data(), f.width, f.height, f.stride, f.format);
    ASSERT_EQ(rc, 0);
    const std::vector<uint16_t> expected = orvex_test::ReferenceFrame(f.packed, f.format, f.width, f.height, f.stride);
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), out.begin());
    ASSERT_EQ(mismatch.first, expected.end())
        << "format " << f.format << " width " << f.width << " height " << f.height << " stride " << f.stride
        << ": first wrong sample " << (mismatch.first - expected.begin());
    EXPECT_TRUE(std::all_of(out.begin() + samples, out.end(), [](uint16_t v) { return v == kSentinel; }));
}

TEST_P(KernelsTest, KnownGroupsDecode)
{
    struct Case {
        int format;
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> samples;
    };
    const Case cases[] = {
        {kFormatRaw10, {0x01, 0x08, 0x30, 0x00, 0x01, 0x05, 0x18, 0x70, 0xC0, 0xFF}, {1, 2, 3, 4, 5, 6, 7, 1023}},
        {kFormatMipi, {0x12, 0x34, 0x56, 0x78, 0xE4}, {0x048, 0x0D1, 0x15A, 0x1E3}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> src = c.bytes;
        std::vector<uint16_t> out(c.samples.size(), kSentinel);
        const int width = static_cast<int>(c.samples.size());
        EXPECT_EQ(Raw10To16Opt(orvex_test::AsSource(src), out.data(), width, 1, static_cast<int>(src.size()), c.format),
                  0);
        EXPECT_EQ(out, c.samples) << "format " << c.format;
    }
}

// Every width 1..40 and height 1..9; MIPI rows packed tightly and padded.
TEST_P(KernelsTest, SmallFramesMatchModel)
{
    uint32_t seed = 1;
    for (int width = 1; width <= 40; ++width) {
        for (int height = 1; height <= 9; ++height) {
            Frame raw10 = RandomFrame(kFormatRaw10, width, height, 0, seed++);
            ExpectUnpacksLikeModel(raw10);
            const int tight = width / 4 * 5;
            for (int stride : {tight, tight + 1, tight + 7, tight + 64}) {
                Frame mipi = RandomFrame(kFormatMipi, width, height, stride, seed++);
                ExpectUnpacksLikeModel(mipi);
            }
        }
    }
}

TEST_P(KernelsTest, FullFrameMatchesModel)
{
    Frame raw10 = RandomFrame(kFormatRaw10, 4000, 3000, 0, 77);
    ExpectUnpacksLikeModel(raw10);
    Frame mipi = RandomFrame(kFormatMipi, 4000, 3000, 5056, 78);
    ExpectUnpacksLikeModel(mipi);
}

// One band of one row: the row's tail is written (MIPI: as 0) and the
// first sample of the next row is left alone.
TEST_P(KernelsTest, RowTailStaysInItsRow)
{
    for (int format : {kFormatRaw10, kFormatMipi}) {
        for (int width = 1; width <= 40; ++width) {
            const int stride = width / 4 * 5;
            Frame f = RandomFrame(format, width, 2, stride, 1000 + width);
            std::vector<uint16_t> out(static_cast<size_t>(width) * 2, kSentinel);
            UnpackBand band{orvex_test::AsSource(f.packed), out.data(), width, stride, 0, 1, 0};
            (format == kFormatRaw10 ? Raw10To16Caller : MipiRawTo16Caller)(&band);
            EXPECT_EQ(band.result, 0);
            const std::vector<uint16_t> expected = orvex_test::ReferenceFrame(f.packed, format, width, 1, stride);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "width " << width;
            EXPECT_TRUE(std::all_of(out.begin() + width, out.end(), [](uint16_t v) { return v == kSentinel; }))
                << "format " << format << " width " << width;
        }
    }
}

// A copy of `bytes` that ends right before an inaccessible page.
class GuardedFrame {
public:
    explicit GuardedFrame(const std::vector<uint8_t> &bytes) : mapping(bytes.size())
    {
        if (mapping.Data() != nullptr && !bytes.empty()) {
            std::memcpy(mapping.Data(), bytes.data(), bytes.size());
        }
    }
    unsigned short *Source() const { return reinterpret_cast<unsigned short *>(mapping.Data()); }

private:
    orvex_test::GuardedBytes mapping;
};

// Format-10 frames sized as a host sizes them, height rows of the pitch and
// not a byte more, ending right before an inaccessible page. Among the
// widths are those whose packed row is longer than the pitch (1, 13, 14,
// 26, 27, 39, 52, 78, 641, 1281, 1934, 4148, 8180): their rows read their
// last bytes from the next row, and the last row's bits past the frame read
// 0. Height 5 puts one row on each thread and one on the caller, so every
// band boundary is crossed; heights 1 and 3 leave the frame to the caller.
TEST_P(KernelsTest, Raw10FrameEndingAtAGuardPage)
{
    const int widths[] = {1,  2,  7,   8,   12,  13,   14,   16,   26,   27,   39,   52,
                          78, 90, 100, 641, 999, 1281, 1934, 1936, 4000, 4148, 8176, 8180};
    uint32_t seed = 300;
    for (int height : {1, 3, 5}) {
        for (int width : widths) {
            const std::vector<uint8_t> packed =
                orvex_test::RandomBytes(orvex_test::Raw10FrameBytes(width, height), seed++);
            const GuardedFrame frame(packed);
            ASSERT_NE(frame.Source(), nullptr);
            std::vector<uint16_t> out(static_cast<size_t>(width) * height, kSentinel);
            ASSERT_EQ(Raw10To16Opt(frame.Source(), out.data(), width, height, 0, kFormatRaw10), 0);
            EXPECT_EQ(out, orvex_test::ReferenceFrame(packed, kFormatRaw10, width, height, 0))
                << "width " << width << " height " << height;
        }
    }
}

// A band worker called on its own does not know the frame it belongs to:
// it reads nothing past its band's last row, whose bits past that point
// read 0, as if the frame ended with the band. Each band sits on a source
// that ends at a guard page right after the band.
TEST_P(KernelsTest, Raw10BandReadsNothingPastItsRows)
{
    struct Case {
        int width;
        int startRow;
        int endRow;
    };
    const Case cases[] = {{1, 0, 3},    {13, 0, 1},   {14, 2, 4},   {26, 1, 2}, {641, 0, 2},
                          {1934, 3, 4}, {8180, 1, 3}, {4000, 0, 2}, {12, 4, 4}};
    uint32_t seed = 900;
    for (const Case &c : cases) {
        const std::vector<uint8_t> packed =
            orvex_test::RandomBytes(orvex_test::Raw10FrameBytes(c.width, c.endRow), seed++);
        const GuardedFrame frame(packed);
        ASSERT_NE(frame.Source(), nullptr);
        std::vector<uint16_t> out(static_cast<size_t>(c.width) * (c.endRow + 1), kSentinel);
        UnpackBand band{frame.Source(), out.data(), c.width, 0, c.startRow, c.endRow, 7};
        Raw10To16Caller(&band);
        EXPECT_EQ(band.result, 0);
        const std::vector<uint16_t> model = orvex_test::ReferenceFrame(packed, kFormatRaw10, c.width, c.endRow, 0);
        const size_t first = static_cast<size_t>(c.width) * c.startRow;
        EXPECT_TRUE(std::equal(model.begin() + first, model.end(), out.begin() + first))
            << "width " << c.width << " rows " << c.startRow << ".." << c.endRow;
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + first, [](uint16_t v) { return v == kSentinel; }));
        EXPECT_TRUE(std::all_of(out.begin() + model.size(), out.end(), [](uint16_t v) { return v == kSentinel; }))
            << "width " << c.width;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, KernelsTest, ::testing::ValuesIn(SupportedKernels()), KernelsName);

size_t CountLogged(const orvex_test::LogCapture &log, int level, const std::string &function, const std::string &text)
{
    return orvex_test::CountLines(log, "packed_raw.cpp", function, level, text);
}

TEST(Raw10To16Opt, LogsEntryTimingAndExit)
{
    orvex_test::LogCapture log;
    Frame f = RandomFrame(kFormatRaw10, 16, 8, 0, 5);
    ExpectUnpacksLikeModel(f);
    EXPECT_EQ(CountLogged(log, kLogDebug, "Raw10To16Opt", "Enter Raw10To16Opt \n"), 1U);
    EXPECT_EQ(CountLogged(log, kLogDebug, "Raw10To16Opt", "Exit Raw10To16Opt \n"), 1U);
    const std::regex timing(R"(packed_raw\.cpp, Raw10To16Opt, \d+, \[ORVEX_TIME\]===Raw10To16Opt {23}=== cost: )"
                            R"(\d+\.\d{6} ms\n)");
    size_t timings = 0;
    for (const auto &r : log.Records()) {
        timings += r.level == kLogDebug && std::regex_match(r.message, timing) ? 1 : 0;
    }
    EXPECT_EQ(timings, 1U);
}

// A missing buffer: the workers return at once, the output is untouched and
// the call still reports success with its entry, timing and exit lines.
TEST(Raw10To16Opt, MissingBufferConvertsNothing)
{
    for (int format : {kFormatRaw10, kFormatMipi}) {
        std::vector<uint8_t> src(64, 0xFF);
        std::vector<uint16_t> out(8 * 7, kSentinel);
        orvex_test::LogCapture log;
        EXPECT_EQ(Raw10To16Opt(nullptr, out.data(), 8, 7, 10, format), 0);
        EXPECT_EQ(Raw10To16Opt(orvex_test::AsSource(src), nullptr, 8, 7, 10, format), 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kSentinel; }));
        EXPECT_EQ(CountLogged(log, kLogDebug, "Raw10To16Opt", "Exit Raw10To16Opt \n"), 2U);
        EXPECT_EQ(log.CountContaining("fail"), 0U);
    }
}

// A negative width is out of bounds in every band, including the first one
// whose row offset is 0, and nothing is written.
TEST(Raw10To16Opt, NegativeWidthFailsOutOfBounds)
{
    for (int format : {kFormatRaw10, kFormatMipi}) {
        std::vector<uint8_t> src(64, 0xFF);
        std::vector<uint16_t> out(64, kSentinel);
        orvex_test::LogCapture log;
        EXPECT_EQ(Raw10To16Opt(orvex_test::AsSource(src), out.data(), -8, 5, 10, format), ORVEX_UNPACK_OUT_OF_BOUNDS);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kSentinel; }));
        EXPECT_EQ(CountLogged(log, kLogError, "Raw10To16Opt", "Raw10ToRaw16 fail."), 1U);
        const char *worker = format == kFormatRaw10 ? "Raw10To16Caller" : "MipiRawTo16Caller";
        const std::string text = std::string("ERROR: out of bounds failed in ") + worker;
        EXPECT_EQ(log.CountContaining(text), 5U);
        EXPECT_EQ(CountLogged(log, kLogDebug, "Raw10To16Opt", "Exit Raw10To16Opt \n"), 0U);
    }
}

// The worker's guards, straight on a band record.
TEST(UnpackWorkers, BandGuards)
{
    struct Case {
        const char *what;
        bool nullSrc;
        bool nullDst;
        int width;
        int startRow;
        int endRow;
        int expected;  // band result; 7 = left as the caller set it
        bool logsOutOfBounds;
    };
    const Case cases[] = {
        {"null source", true, false, 8, 0, 1, 7, false},
        {"null output", false, true, 8, 0, 1, 7, false},
        {"negative first row", false, false, 8, -1, 1, 7, false},
        {"last row before first", false, false, 8, 2, 1, 7, false},
        {"row offset at the limit", false, false, 0x10000, 0x7FFF, 0x7FFF, 0, false},
        {"row offset past the limit", false, false, 0x10000, 0x8000, 0x8000, ORVEX_UNPACK_OUT_OF_BOUNDS, true},
        {"negative width", false, false, -1, 0, 1, ORVEX_UNPACK_OUT_OF_BOUNDS, true},
    };
    for (auto *worker : {Raw10To16Caller, MipiRawTo16Caller}) {
        for (const Case &c : cases) {
            std::vector<uint8_t> src(16, 0);
            std::vector<uint16_t> out(16, kSentinel);
            orvex_test::LogCapture log;
            UnpackBand band{c.nullSrc ? nullptr : orvex_test::AsSource(src),
                            c.nullDst ? nullptr : out.data(),
                            c.width,
                            5,
                            c.startRow,
                            c.endRow,
                            7};
            worker(&band);
            EXPECT_EQ(band.result, c.expected) << c.what;
            EXPECT_EQ(log.CountContaining("ERROR: out of bounds failed in "), c.logsOutOfBounds ? 1U : 0U) << c.what;
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kSentinel; })) << c.what;
        }
    }
}

// A negative MIPI stride is out of bounds (as a row pitch it would reach
// gigabytes away); format 10 takes no stride, so there it changes nothing.
TEST(UnpackWorkers, NegativeStride)
{
    const struct {
        void *(*worker)(void *);
        int expected;
    } cases[] = {{MipiRawTo16Caller, ORVEX_UNPACK_OUT_OF_BOUNDS}, {Raw10To16Caller, 0}};
    for (const auto &c : cases) {
        for (int stride : {-1, -5, INT_MIN}) {
            std::vector<uint8_t> src(64, 0x11);
            std::vector<uint16_t> out(8, kSentinel);
            orvex_test::LogCapture log;
            UnpackBand band{orvex_test::AsSource(src), out.data(), 8, stride, 0, 1, 7};
            c.worker(&band);
            EXPECT_EQ(band.result, c.expected) << stride;
            const bool refused = c.expected == ORVEX_UNPACK_OUT_OF_BOUNDS;
            EXPECT_EQ(log.CountContaining("ERROR: out of bounds failed in "), refused ? 1U : 0U) << stride;
            if (refused) {
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kSentinel; }));
            }
        }
    }
}

}  // namespace
