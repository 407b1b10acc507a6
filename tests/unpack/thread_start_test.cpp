// Raw10To16Opt's threads as seen from pthread_create, which this binary's
// start spy stands in front of (start_spy.h): the bands handed to the four
// threads, the rows left to the calling thread, and threads that cannot be
// started.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "orvex/util/packed_raw.h"
#include "reference_unpack.h"
#include "start_spy.h"

namespace {

using Bands = std::vector<std::pair<int, int>>;  // rows [first, second) per thread start

// A spy that notes the band each thread start is given.
orvex_test::StartSpy BandSpy(Bands &bands, std::vector<int> failing = {})
{
    return orvex_test::StartSpy(std::move(failing), [&bands](void *arg) {
        const auto *band = static_cast<const UnpackBand *>(arg);
        bands.emplace_back(band->startRow, band->endRow);
    });
}

struct Unpacked {
    int rc;
    std::vector<uint16_t> out;
    std::vector<uint16_t> expected;
};

Unpacked Unpack(int format, int width, int height, uint32_t seed)
{
    const int stride = width / 4 * 5 + 3;
    std::vector<uint8_t> packed = orvex_test::RandomBytes(orvex_test::SourceBytes(format, width, height, stride), seed);
    Unpacked u{0, std::vector<uint16_t>(static_cast<size_t>(width) * height, 0xA5A5), {}};
    u.rc = Raw10To16Opt(orvex_test::AsSource(packed), u.out.data(), width, height, stride, format);
    u.expected = orvex_test::ReferenceFrame(packed, format, width, height, stride);
    return u;
}

// Heights 1..9: four bands of height / 4 rows go to the threads in order,
// the rows after them are converted on the calling thread, and all rows
// come out right.
TEST(UnpackThreads, BandSplitAndLeftoverRows)
{
    for (int format : {orvex_test::kFormatRaw10, orvex_test::kFormatMipi}) {
        for (int height = 1; height <= 9; ++height) {
            Bands bands;
            const auto spy = BandSpy(bands);
            const Unpacked u = Unpack(format, 21, height, static_cast<uint32_t>(height));
            const int q = height / 4;
            const Bands expected = {{0, q}, {q, 2 * q}, {2 * q, 3 * q}, {3 * q, 4 * q}};
            EXPECT_EQ(bands, expected) << "height " << height;
            EXPECT_EQ(u.rc, 0);
            EXPECT_EQ(u.out, u.expected) << "format " << format << " height " << height;
        }
    }
}

// Threads that cannot be started: each failure is logged once and its band
// is converted on the calling thread, so the frame is still whole.
TEST(UnpackThreads, BandOfUnstartedThreadIsConvertedByCaller)
{
    const std::vector<std::vector<int>> failures = {{0}, {1}, {3}, {1, 2}, {0, 1, 2, 3}};
    for (int format : {orvex_test::kFormatRaw10, orvex_test::kFormatMipi}) {
        for (const auto &failing : failures) {
            orvex_test::LogCapture log;
            Bands bands;
            const auto spy = BandSpy(bands, failing);
            const Unpacked u = Unpack(format, 37, 11, 99);
            EXPECT_EQ(u.rc, 0);
            EXPECT_EQ(u.out, u.expected) << "format " << format << ", " << failing.size() << " failed";
            const size_t logged = orvex_test::CountLines(log, "packed_raw.cpp", "Raw10To16Opt", orvex_test::kLevelError,
                                                         "pthread_create for post process fail.");
            EXPECT_EQ(logged, failing.size());
        }
    }
}

}  // namespace
