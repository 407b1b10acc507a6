// The CPU raw2x object against the plain reference conversion, called the
// way the library calls it: through entry 2 of its virtual-function table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "host_raw2x/cpu_raw2x.h"
#include "raw2x_fixture.h"

namespace {

using orvex_host::BayerPattern;
using orvex_host::CpuRaw2x;
using orvex_host::Raw2xSettings;
using orvex_test::Raw2xJob;

// Entry 2 of the object's table, with the object, the record and the mount position.
int32_t CallEntry2(void *object, Raw2xParam *param, int32_t mountPosition)
{
    using Entry = int32_t (*)(void *, Raw2xParam *, int32_t);
    // A polymorphic object starts with a pointer to its table of virtual functions under the
    // common C++ ABIs, so the object's address is read as a pointer to an array of entries. This
    // holds only while the table pointer sits at offset 0, and index 2 breaks if a virtual
    // function is added or moved ahead of it. The object goes in as the first argument, where a
    // member function expects its this pointer.
    Entry const *table = *static_cast<Entry *const *>(object);
    return table[2](object, param, mountPosition);
}

struct ConversionCase {
    const char *name;
    int width, height, rawStride, yuvStride;
    BayerPattern pattern;
    int black;
    float gainR, gainG, gainB;
    unsigned threads;
    Raw2xSettings Settings() const
    {
        Raw2xSettings s;
        s.pattern = pattern;
        s.blackLevel = black;
        s.gainR = gainR;
        s.gainG = gainG;
        s.gainB = gainB;
        return s;
    }
    // GoogleTest prints a parameter through this operator; without it a failure would show the
    // struct as raw bytes.
    friend std::ostream &operator<<(std::ostream &os, const ConversionCase &c) { return os << c.name; }
};

class CpuConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(CpuConversion, MatchesReferenceWithinOneCodeValue)
{
    const ConversionCase &c = GetParam();
    const Raw2xSettings s = c.Settings();
    CpuRaw2x object(s, c.threads);
    // The record inside the job points into the job's own vectors, so the job has to outlive the
    // call.
    Raw2xJob job(c.width, c.height, c.rawStride, c.yuvStride, 7u);
    // The mount position is 90 here and 0 in the other tests. The reference takes no position, so
    // the image must not depend on it. A failed call ends the test, as there would be no image to
    // compare.
    ASSERT_EQ(CallEntry2(&object, &job.param, 90), 0);
    const auto expected = job.Reference(s);
    EXPECT_LE(orvex_test::MaxImageDifference(job.yuv.data(), expected.data(), c.width, c.height, c.yuvStride), 1);
    // Looks at the bytes from width to stride in the luma and chroma rows. For grbg_strides that
    // is 10 bytes in each of 18 + 9 = 27 rows; where the stride equals the width there is nothing
    // to look at.
    EXPECT_TRUE(job.PaddingUntouched());
}

// The widest lanes and the portable ones give the same bytes, tails of
// fewer quads than lanes included.
TEST_P(CpuConversion, BestLanesGiveThePortableBytes)
{
    const ConversionCase &c = GetParam();
    const Raw2xSettings s = c.Settings();
    CpuRaw2x best(s, c.threads, orvex_host::CpuRaw2xLanes::kBest);
    CpuRaw2x portable(s, c.threads, orvex_host::CpuRaw2xLanes::kPortable);
    EXPECT_STREQ(portable.LanesName(), "portable");
    // The best lanes depend on the machine, so their name is recorded rather than asserted.
    RecordProperty("lanes", best.LanesName());
    // One seed for both jobs gives two equal mosaics, and both outputs start full of the sentinel.
    Raw2xJob fast(c.width, c.height, c.rawStride, c.yuvStride, 9u);
    Raw2xJob plain(c.width, c.height, c.rawStride, c.yuvStride, 9u);
    ASSERT_EQ(CallEntry2(&best, &fast.param, 0), 0);
    ASSERT_EQ(CallEntry2(&portable, &plain.param, 0), 0);
    // Compares the whole buffers, padding included, and exactly: unlike the reference test, this
    // one allows no difference of one code value.
    EXPECT_EQ(fast.yuv, plain.yuv) << best.LanesName();
}

// The sizes also strain the split into threads: two_by_two has a single row of quads for 8
// threads, and more_threads_than_rows has two for 16. The names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CpuConversion,
    ::testing::Values(ConversionCase{"rggb", 32, 24, 32, 32, BayerPattern::kRGGB, 64, 1.0f, 1.0f, 1.0f, 3},
                      ConversionCase{"grbg_strides", 30, 18, 36, 40, BayerPattern::kGRBG, 64, 1.9f, 1.0f, 1.6f, 4},
                      ConversionCase{"gbrg_no_black", 20, 10, 20, 24, BayerPattern::kGBRG, 0, 1.2f, 0.9f, 2.0f, 2},
                      ConversionCase{"bggr_one_thread", 18, 14, 22, 18, BayerPattern::kBGGR, 200, 1.5f, 1.0f, 1.1f, 1},
                      ConversionCase{"two_by_two", 2, 2, 2, 2, BayerPattern::kRGGB, 64, 1.0f, 1.0f, 1.0f, 8},
                      ConversionCase{"more_threads_than_rows", 8, 4, 8, 8, BayerPattern::kBGGR, 64, 1.0f, 1.0f, 1.0f,
                                     16},
                      // Two full runs of eight quads and a tail of one, highlights clipped by the gains.
                      ConversionCase{"lane_tail", 34, 12, 40, 36, BayerPattern::kGRBG, 32, 2.6f, 1.3f, 2.2f, 2}),
    [](const ::testing::TestParamInfo<ConversionCase> &info) { return std::string(info.param.name); });

// A flat field of one value everywhere: grey of the transfer curve's level,
// neutral chroma.
TEST(CpuConversionFlat, GreyFieldGivesItsLumaAndNeutralChroma)
{
    Raw2xJob job(16, 8, 16, 16, 1u);
    // 959 is 1023 - 64, the range above a black level of 64. The integer division gives 479, so
    // each sample is 543, about half of full scale.
    std::fill(job.raw.begin(), job.raw.end(), static_cast<uint16_t>(64 + 959 / 2));
    CpuRaw2x object;
    ASSERT_EQ(CallEntry2(&object, &job.param, 0), 0);
    // Repeats the integer division of the fill, so that l is the level really stored, 479 / 959 =
    // 0.4995, and not 0.5.
    const double l = (959 / 2) / 959.0;
    // The curve turns 0.4995 into about 0.705, and 16 + 219 x 0.705 is about 170.4, so 170 is the
    // one byte the check below accepts.
    const double expectedY = 16 + 219 * (1.099 * std::pow(l, 0.45) - 0.099);
    for (int i = 0; i < 16 * 8; ++i) {
        ASSERT_NEAR(job.yuv[static_cast<size_t>(i)], expectedY, 0.5 + 1e-9) << i;
    }
    // The interleaved chroma follows the 128 luma bytes: four rows of 16, bytes 128 to 191.
    for (int i = 16 * 8; i < 16 * 12; ++i) {
        ASSERT_EQ(job.yuv[static_cast<size_t>(i)], 128) << i;
    }
}

struct FailureCase {
    const char *name;
    // Breaks one thing in a record and settings that are otherwise good, so the status can be put
    // down to that one change.
    std::function<void(Raw2xParam &, Raw2xSettings &)> spoil;
    int32_t status;
    friend std::ostream &operator<<(std::ostream &os, const FailureCase &c) { return os << c.name; }
};

class CpuFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CpuFailure, RefusesWithoutWriting)
{
    Raw2xJob job(16, 8, 16, 16, 3u);
    Raw2xSettings s;
    // Has to come before the object is built, since the object receives its settings in the
    // constructor.
    GetParam().spoil(job.param, s);
    CpuRaw2x object(s, 2);
    EXPECT_EQ(CallEntry2(&object, &job.param, 0), GetParam().status);
    // Reads the job's own vector, not the address in the record, so it also works for the case
    // that sets that address to null.
    EXPECT_TRUE(std::all_of(job.yuv.begin(), job.yuv.end(), [](uint8_t b) { return b == orvex_test::kSentinel; }));
}

// zero_width and odd_height change both streams alike, so the sizes still agree and the value
// itself must be refused. The short buffers lack one byte: 255 of 256 for the input, 191 of 192
// for the output. A black level of 1023 leaves no range above black, and a NaN gain compares false
// with everything, so a plain test for zero or less would let it pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, CpuFailure,
    ::testing::Values(
        FailureCase{"black_too_high", [](Raw2xParam &, Raw2xSettings &s) { s.blackLevel = 1023; },
                    orvex_host::kRaw2xBadParam},
        FailureCase{"gain_not_positive", [](Raw2xParam &, Raw2xSettings &s) { s.gainB = 0.0f; },
                    orvex_host::kRaw2xBadParam},
        FailureCase{"gain_nan", [](Raw2xParam &, Raw2xSettings &s) { s.gainG = std::nanf(""); },
                    orvex_host::kRaw2xBadParam},
        FailureCase{"input_format", [](Raw2xParam &p, Raw2xSettings &) { p.inStreamInfo.formatCode = 6; },
                    orvex_host::kRaw2xBadFormat},
        FailureCase{"output_format", [](Raw2xParam &p, Raw2xSettings &) { p.outStreamInfo.formatCode = 512; },
                    orvex_host::kRaw2xBadFormat},
        FailureCase{"zero_width",
                    [](Raw2xParam &p, Raw2xSettings &) { p.inStreamInfo.width = p.outStreamInfo.width = 0; },
                    orvex_host::kRaw2xBadGeometry},
        FailureCase{"odd_height",
                    [](Raw2xParam &p, Raw2xSettings &) { p.inStreamInfo.height = p.outStreamInfo.height = 7; },
                    orvex_host::kRaw2xBadGeometry},
        FailureCase{"sizes_differ", [](Raw2xParam &p, Raw2xSettings &) { p.outStreamInfo.width = 14; },
                    orvex_host::kRaw2xBadGeometry},
        FailureCase{"input_stride_below_width", [](Raw2xParam &p, Raw2xSettings &) { p.inStreamInfo.stride = 14; },
                    orvex_host::kRaw2xBadGeometry},
        FailureCase{"output_stride_below_width", [](Raw2xParam &p, Raw2xSettings &) { p.outStreamInfo.stride = 15; },
                    orvex_host::kRaw2xBadGeometry},
        FailureCase{"input_short", [](Raw2xParam &p, Raw2xSettings &) { p.inStreamInfo.size = 16 * 8 * 2 - 1; },
                    orvex_host::kRaw2xShortBuffer},
        FailureCase{"output_short", [](Raw2xParam &p, Raw2xSettings &) { p.outStreamInfo.size = 16 * 12 - 1; },
                    orvex_host::kRaw2xShortBuffer},
        FailureCase{"no_output_address", [](Raw2xParam &p, Raw2xSettings &) { p.outStreamInfo.virtAddr = nullptr; },
                    orvex_host::kRaw2xNoBuffer}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// Stands apart from the table above because spoil takes the record by reference and cannot make it
// null.
TEST(CpuFailureNull, NullRecord)
{
    CpuRaw2x object;
    EXPECT_EQ(CallEntry2(&object, nullptr, 0), orvex_host::kRaw2xBadParam);
}

TEST(BayerPatternNames, ParseAndName)
{
    BayerPattern p = BayerPattern::kRGGB;
    for (const char *name : {"RGGB", "GRBG", "GBRG", "BGGR"}) {
        // An assertion, so that a failed parse does not go on to compare a stale pattern.
        ASSERT_TRUE(orvex_host::ParseBayerPattern(name, &p)) << name;
        EXPECT_STREQ(orvex_host::BayerPatternName(p), name);
    }
    EXPECT_TRUE(orvex_host::ParseBayerPattern("bggr", &p));
    EXPECT_EQ(p, BayerPattern::kBGGR);
    // The right letters in an order that is none of the four patterns must be refused, as must an
    // empty name.
    EXPECT_FALSE(orvex_host::ParseBayerPattern("RGBG", &p));
    EXPECT_FALSE(orvex_host::ParseBayerPattern("", &p));
}

}  // namespace
