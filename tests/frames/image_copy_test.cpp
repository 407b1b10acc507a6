// The stage's image copy: in bands on worker threads from a size on, each
// band a memcpy_s of its own; below it, and for any copy memcpy_s refuses,
// one memcpy_s on the calling thread. This binary's pthread_create counts
// the workers (start_spy.h); a band whose worker cannot start is the band
// runner's to hand to the caller (band_threads_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "postprocess/image_copy.h"
#include "start_spy.h"

namespace {

using orvex_test::StartSpy;

constexpr unsigned char kGuard = 0xC3;
constexpr size_t kGuardBytes = 256;

std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<unsigned char>((i * 131 + i / 251) & 0xFF);
    }
    return v;
}

// Every byte of the source arrives, nothing past the count is written.
void ExpectCopied(const std::vector<unsigned char> &dst, const std::vector<unsigned char> &src, size_t n)
{
    ASSERT_GE(dst.size(), n + kGuardBytes);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n), dst.begin()));
    EXPECT_TRUE(std::all_of(dst.begin() + static_cast<std::ptrdiff_t>(n), dst.end(),
                            [](unsigned char b) { return b == kGuard; }));
}

TEST(ImageCopy, BandsCoverEveryByteOnce)
{
    const size_t sizes[] = {1, 63, 64, 65, 4096 + 7, (3u << 20) + 13};
    for (size_t n : sizes) {
        for (int bands : {1, 2, 5, 8}) {
            SCOPED_TRACE(testing::Message() << n << " bytes in " << bands << " bands");
            const std::vector<unsigned char> src = Pattern(n);
            std::vector<unsigned char> dst(n + kGuardBytes, kGuard);
            const StartSpy spy;
            EXPECT_EQ(orvex_copy::CopyInBands(dst.data(), src.data(), n, bands), 0);
            EXPECT_EQ(spy.Starts(), bands - 1);
            ExpectCopied(dst, src, n);
        }
    }
}

TEST(ImageCopy, WorkersOnlyFromTheThreshold)
{
    const struct {
        size_t bytes;
        int workers;
    } cases[] = {{orvex_copy::kThreadedCopyMin - 1, 0},
                 {orvex_copy::kThreadedCopyMin, orvex_copy::kCopyBands - 1},
                 {18000000, orvex_copy::kCopyBands - 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<unsigned char> src = Pattern(c.bytes);
        std::vector<unsigned char> dst(c.bytes + kGuardBytes, kGuard);
        const StartSpy spy;
        EXPECT_EQ(orvex_copy::CopyImage(dst.data(), src.data(), c.bytes), 0);
        EXPECT_EQ(spy.Starts(), c.workers);
        ExpectCopied(dst, src, c.bytes);
    }
}

// What memcpy_s refuses is refused whole, on this thread, with its code and
// what it writes on refusal, at any size.
TEST(ImageCopy, RefusedCopiesAreOneMemcpyS)
{
    enum Fault { kNullDst, kNullSrc, kNoBytes, kOverlapAhead, kOverlapBehind, kTooLarge };
    for (size_t n : {size_t{4096}, orvex_copy::kThreadedCopyMin * 2}) {
        for (Fault fault : {kNullDst, kNullSrc, kNoBytes, kOverlapAhead, kOverlapBehind, kTooLarge}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, fault " << fault);
            // One area holds source and destination, so they can overlap.
            std::vector<unsigned char> area = Pattern(3 * n);
            std::vector<unsigned char> expectedArea = area;
            auto place = [&](std::vector<unsigned char> &a, unsigned char **dst, const unsigned char **src,
                             size_t *count) {
                *dst = a.data() + n;
                *src = a.data();
                *count = n;
                switch (fault) {
                    case kNullDst:
                        *dst = nullptr;
                        break;
                    case kNullSrc:
                        *src = nullptr;
                        break;
                    case kNoBytes:
                        *count = 0;
                        break;
                    case kOverlapAhead:
                        *src = a.data() + n / 2;
                        break;
                    case kOverlapBehind:
                        *src = a.data() + n + n / 2;
                        break;
                    case kTooLarge:
                        *count = static_cast<size_t>(MEM_MAX_LEN) + 1;
                        break;
                }
            };
            unsigned char *dst = nullptr;
            const unsigned char *src = nullptr;
            size_t count = 0;
            place(expectedArea, &dst, &src, &count);
            const errno_t expected = memcpy_s(dst, count, src, count);
            ASSERT_NE(expected, 0);
            place(area, &dst, &src, &count);
            const StartSpy spy;
            EXPECT_EQ(orvex_copy::CopyImage(dst, src, count), expected);
            EXPECT_EQ(spy.Starts(), 0);
            EXPECT_TRUE(area == expectedArea) << "the refusal wrote other bytes than memcpy_s's";
        }
    }
}

}  // namespace
