// Raw10To16Opt's threads as seen from pthread_create, which this binary
// interposes: the bands handed to the four threads, the rows left to the
// calling thread, and threads that cannot be started.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "next_pthread_create.h"
#include "orvex/util/packed_raw.h"
#include "reference_unpack.h"

namespace {

// While armed, every pthread_create call is counted and the band it is
// given recorded; calls whose index is in `failing` fail with EAGAIN.
struct StartSpy {
    std::mutex mutex;
    bool armed = false;
    std::vector<int> failing;
    std::vector<std::pair<int, int>> bands;  // rows [first, second) per call
    int calls = 0;
};

StartSpy g_spy;

}  // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    {
        std::lock_guard<std::mutex> lock(g_spy.mutex);
        if (g_spy.armed) {
            const auto *band = static_cast<const UnpackBand *>(arg);
            g_spy.bands.emplace_back(band->startRow, band->endRow);
            const int index = g_spy.calls++;
            if (std::find(g_spy.failing.begin(), g_spy.failing.end(), index) != g_spy.failing.end()) {
                return EAGAIN;
            }
        }
    }
    return orvex_test::NextPthreadCreate()(thread, attr, start, arg);
}

namespace {

class Armed {
public:
    explicit Armed(std::vector<int> failing)
    {
        std::lock_guard<std::mutex> lock(g_spy.mutex);
        g_spy.armed = true;
        g_spy.failing = std::move(failing);
        g_spy.bands.clear();
        g_spy.calls = 0;
    }
    ~Armed()
    {
        std::lock_guard<std::mutex> lock(g_spy.mutex);
        g_spy.armed = false;
    }
    std::vector<std::pair<int, int>> Bands()
    {
        std::lock_guard<std::mutex> lock(g_spy.mutex);
        return g_spy.bands;
    }
};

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
            Armed spy({});
            const Unpacked u = Unpack(format, 21, height, static_cast<uint32_t>(height));
            const int q = height / 4;
            const std::vector<std::pair<int, int>> expected = {{0, q}, {q, 2 * q}, {2 * q, 3 * q}, {3 * q, 4 * q}};
            EXPECT_EQ(spy.Bands(), expected) << "height " << height;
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
            Armed spy(failing);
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
