// Work-group size selection on set device limits, checked against
// enumerations written from the definitions (divisors within the per-item
// limits, group product within the device limit).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpurt_test_util.h"
#include "runtime_probe.h"

namespace {

using orvex_test::RuntimeProbe;
using Sizes = std::vector<size_t>;

// The divisors of value not above limit, largest first.
Sizes Divisors(size_t value, size_t limit)
{
    Sizes out;
    // The unsigned counter ends the loop when it reaches 0. A value of 0 never enters it and gives
    // an empty list, which agrees with GetFactors(0, 16).
    for (size_t d = value; d >= 1; --d) {
        if (value % d == 0 && d <= limit) {
            out.push_back(d);
        }
    }
    return out;
}

TEST(WorkGroup, FactorsAreTheDivisorsWithinTheLimitLargestFirst)
{
    EXPECT_EQ(VXC::OpenCL::GetFactors(12, 4), (Sizes{4, 3, 2, 1}));
    EXPECT_EQ(VXC::OpenCL::GetFactors(0, 16), Sizes{});
    EXPECT_EQ(VXC::OpenCL::GetFactors(16, 0), Sizes{});
    for (size_t value = 1; value <= 200; ++value) {
        // The limits are 1, 8, 15 and so on up to 43, so for the values up to 200 the limit falls
        // below, on and above the value itself.
        for (size_t limit = 1; limit <= 48; limit += 7) {
            ASSERT_EQ(VXC::OpenCL::GetFactors(value, limit), Divisors(value, limit)) << value << " " << limit;
        }
    }
}

TEST(WorkGroup, AllFactorsGiveOneForAnEmptyDimension)
{
    // GetFactors gives an empty list for a size of 0, but here the dimension must still offer {1};
    // an empty list would leave no combination for the other dimensions either.
    RuntimeProbe cl({16, 16, 16}, 256);
    const size_t global[] = {12, 0, 7};
    EXPECT_EQ(cl.GetAllFactors(global, 3), (std::vector<Sizes>{{12, 6, 4, 3, 2, 1}, {1}, {7, 1}}));
    // A dimension beyond what the device reports has no room but 1.
    const size_t wide[] = {4, 4, 4, 4};
    // The runtime has three per-item limits, so the fourth dimension has none and gets {1},
    // although 4 also has the divisors 4 and 2.
    EXPECT_EQ(cl.GetAllFactors(wide, 4).back(), Sizes{1});
}

// Device limits and a launch, with the local sizes expected for them. With multiDim false,
// dimensions other than the primary get 1.
struct ChooseCase {
    Sizes global;
    Sizes itemLimits;
    size_t groupLimit;
    bool multiDim;
    size_t primaryDim;
    Sizes expected;
};

TEST(WorkGroup, LocalSizesChosenFromTheFactors)
{
    // The primary dimension takes its largest divisor within its item limit: 960 for 1920 under
    // 1024, and 50 for 100 under 64. With multiDim set, the others share what the group limit
    // leaves: 256 / 64 = 4 gives {64, 4}, and 128 / (8 * 8) = 2 gives {8, 8, 2}.
    const ChooseCase cases[] = {
        {{1920, 1080}, {1024, 1024}, 1024, false, 0, {960, 1}},
        {{1, 64}, {1024, 1024}, 1024, false, 0, {1, 64}},        // dimension 1 becomes primary
        {{64, 64}, {64, 64}, 256, true, 0, {64, 4}},             // the rest within the group limit
        {{1920, 1080}, {1024, 1024}, 1024, false, 1, {1, 540}},  // the caller's primary
        {{100}, {64}, 64, false, 0, {50}},
        {{1}, {64}, 64, false, 0, {1}},  // one dimension stays primary
        {{8, 8, 8}, {8, 8, 8}, 128, true, 0, {8, 8, 2}},
        {{2048, 8}, {2048, 8}, 1024, true, 0, {2048, 1}},  // the primary alone is over the limit
    };
    for (const ChooseCase &c : cases) {
        RuntimeProbe cl(c.itemLimits, c.groupLimit, c.multiDim);
        // Zero is not a size expected in any case, so an entry the call fails to write shows up in
        // the comparison.
        Sizes local(c.global.size(), 0);
        ASSERT_TRUE(cl.GetLocalWorkSizes(c.global.data(), local.data(), c.global.size(), c.primaryDim));
        EXPECT_EQ(local, c.expected) << c.global[0] << " primary " << c.primaryDim;
    }
}

TEST(WorkGroup, ChoosingRefusesBadArguments)
{
    RuntimeProbe cl({64, 64}, 256);
    const size_t global[] = {64, 64};
    size_t local[] = {0, 0};
    struct Bad {
        const size_t *global;
        size_t *local;
        size_t workDim;
        size_t primaryDim;
        const char *message;
    };
    const Bad cases[] = {
        {nullptr, local, 2, 0, "GetLocalWorkSizes: globalWorkSizes is null"},
        {global, nullptr, 2, 0, "GetLocalWorkSizes: localWorkSizes is null"},
        {global, local, 0, 0, "GetLocalWorkSizes: workDim is 0"},
        {nullptr, nullptr, 0, 0, "GetLocalWorkSizes: globalWorkSizes is null"},  // tested in that order
        {global, local, 2, 2, "GetLocalWorkSizes: primaryDim 2 is not below workDim 2"},
    };
    // The whole error log is compared, so a call with several bad arguments must report just the
    // first one and stop there.
    for (const Bad &c : cases) {
        orvex_test::LogCapture log;
        EXPECT_FALSE(cl.GetLocalWorkSizes(c.global, c.local, c.workDim, c.primaryDim));
        EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError), std::vector<std::string>{c.message});
    }
    // Refused calls must leave the caller's output untouched, so both entries still hold their
    // initial 0.
    EXPECT_EQ(local[0] + local[1], 0u);
}

struct CheckCase {
    Sizes global;
    Sizes local;
    Sizes itemLimits;
    size_t groupLimit;
    const char *message;  // null: valid
};

TEST(WorkGroup, CheckNamesTheFirstOffendingDimension)
{
    // A local size must divide its global size: 100 % 16 is 4, so 16 is refused. Being larger than
    // the global size is reported before divisibility, as 16 against 8 shows. A local size of 0
    // passes only where the global size is 0 too. The group limit is inclusive: 16 * 3 * 2 = 96 is
    // valid under a limit of 96, while 32 * 32 = 1024 is over 512.
    const CheckCase cases[] = {
        {{100, 64},
         {16, 16},
         {1024, 1024},
         1024,
         "CheckLocalWorkSizes: localWorkSizes[0]: 16 cannot be divided by globalWorkSizes[0]: 100"},
        {{64, 64}, {32, 32}, {1024, 1024}, 512, "CheckLocalWorkSizes: workGroupSize: 1024 > maxWorkGroupSize: 512"},
        {{8}, {16}, {1024}, 1024, "CheckLocalWorkSizes: localWorkSizes[0]: 16 > globalWorkSizes[0]: 8"},
        {{64, 64}, {4, 64}, {64, 32}, 1024, "CheckLocalWorkSizes: localWorkSizes[1]: 64 > maxWorkItemSizes[1]: 32"},
        {{8}, {0}, {64}, 64, "CheckLocalWorkSizes: localWorkSizes[0]: 0 cannot be divided by globalWorkSizes[0]: 8"},
        {{0}, {0}, {64}, 64, nullptr},
        {{64, 64}, {16, 16}, {64, 64}, 256, nullptr},
        {{48, 9, 4}, {16, 3, 2}, {64, 64, 64}, 96, nullptr},
    };
    for (const CheckCase &c : cases) {
        RuntimeProbe cl(c.itemLimits, c.groupLimit);
        orvex_test::LogCapture log;
        EXPECT_EQ(cl.CheckLocalWorkSizes(c.global.data(), c.local.data(), c.global.size()), c.message == nullptr);
        const std::vector<std::string> expected =
            c.message == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.message};
        EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError), expected);
    }
    RuntimeProbe cl({64}, 64);
    const size_t sizes[] = {8};
    // One capture spans the three refused calls, so the expected list also fixes the order of
    // their messages.
    orvex_test::LogCapture log;
    EXPECT_FALSE(cl.CheckLocalWorkSizes(nullptr, sizes, 1));
    EXPECT_FALSE(cl.CheckLocalWorkSizes(sizes, nullptr, 1));
    EXPECT_FALSE(cl.CheckLocalWorkSizes(sizes, sizes, 0));
    EXPECT_EQ(
        gpurt_test::At(log, gpurt_test::kError),
        (std::vector<std::string>{"CheckLocalWorkSizes: globalWorkSizes is null",
                                  "CheckLocalWorkSizes: localWorkSizes is null", "CheckLocalWorkSizes: workDim is 0"}));
}

// Every tuple of per-dimension divisors within the limits, in descending
// lexicographic order, flattened.
Sizes Candidates(const Sizes &global, const Sizes &itemLimits, size_t groupLimit)
{
    // Global must have one to three dimensions and itemLimits at least as many entries, because
    // the loops below are written for exactly three lists.
    Sizes out;
    std::vector<Sizes> f;
    for (size_t d = 0; d < global.size(); ++d) {
        Sizes div = Divisors(global[d], itemLimits[d]);
        // A global size of 0 has no divisors; {1} stands in for it so that the loops still run for
        // the other dimensions.
        f.push_back(div.empty() ? Sizes{1} : div);
    }
    // Missing dimensions are padded with the single factor 1, which leaves the product unchanged
    // and adds no extra tuples.
    while (f.size() < 3) {
        f.push_back({1});
    }
    for (size_t a : f[0]) {
        for (size_t b : f[1]) {
            for (size_t c : f[2]) {
                if (a * b * c <= groupLimit) {
                    const size_t t[] = {a, b, c};
                    // Only the real dimensions are copied, so the padding never reaches the
                    // flattened result.
                    out.insert(out.end(), t, t + global.size());
                }
            }
        }
    }
    return out;
}

TEST(WorkGroup, AvailableSizesAreEveryValidCandidateLargestFirst)
{
    RuntimeProbe eight({8, 8}, 4);
    const size_t g1[] = {8};
    // 8 is within the item limit but over the group limit of 4, so the list starts at 4.
    EXPECT_EQ(eight.GetAvailableLocalWorkSizes(g1, 1), (Sizes{4, 2, 1}));
    const size_t g2[] = {4, 2};
    // Read in pairs: (4,1), (2,2), (2,1), (1,2), (1,1). The pair (4,2) is missing because its
    // product 8 is over the group limit of 4.
    EXPECT_EQ(eight.GetAvailableLocalWorkSizes(g2, 2), (Sizes{4, 1, 2, 2, 2, 1, 1, 2, 1, 1}));

    // The cases cover a group limit that cuts many tuples, a tight item limit in the last
    // dimension, a global size of 0, and a single dimension where only the item limit matters (360
    // under 100 starts at 90).
    const struct {
        Sizes global;
        Sizes itemLimits;
        size_t groupLimit;
    } cases[] = {
        {{1920, 1080}, {1024, 1024}, 256},
        {{36, 24, 10}, {16, 16, 4}, 64},
        {{7, 0, 12}, {8, 8, 8}, 16},
        {{360}, {100}, 1024},
    };
    for (const auto &c : cases) {
        RuntimeProbe cl(c.itemLimits, c.groupLimit);
        EXPECT_EQ(cl.GetAvailableLocalWorkSizes(c.global.data(), c.global.size()),
                  Candidates(c.global, c.itemLimits, c.groupLimit));
    }
}

TEST(WorkGroup, AvailableSizesOfBadArguments)
{
    RuntimeProbe cl({8, 8, 8, 8}, 64);
    const size_t global[] = {8, 8, 8, 8};
    orvex_test::LogCapture log;
    // Four dimensions give an empty result without a message, even though the device reports four
    // limits. The log is checked before the next two calls, which do write errors.
    EXPECT_TRUE(cl.GetAvailableLocalWorkSizes(global, 4).empty());
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(cl.GetAvailableLocalWorkSizes(nullptr, 2).empty());
    EXPECT_TRUE(cl.GetAvailableLocalWorkSizes(global, 0).empty());
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError),
              (std::vector<std::string>{"GetAvailableLocalWorkSizes: globalWorkSizes is null",
                                        "GetAvailableLocalWorkSizes: workDim is 0"}));
}

// A tuned entry, a launch, and the sizes that must come out. The debug line shows at most two
// local sizes as signed numbers, with 0 for a second one that is absent, so a third size never
// appears in debugTail.
struct TunedCase {
    std::vector<int> tuned;
    Sizes global;
    bool applied;
    Sizes expectedLocal;
    Sizes expectedGlobal;
    const char *debugTail;
};

TEST(WorkGroup, TunedSizeRoundsTheGlobalSizeUp)
{
    // Each global size goes up to the next multiple of its tuned size: 1000 becomes 63 * 16 =
    // 1008, 30 becomes 32, and 64 with 8 stays 64. A tuned size of 0 gives a global size of 0
    // rather than a division by zero. When the dimension counts differ, the lookup returns false
    // but still logs, with the launch's count and zeros for the sizes.
    const TunedCase cases[] = {
        {{16, 16}, {1000, 30}, true, {16, 16}, {1008, 32}, "Founded kernelName:k workDim: 2 localWorkSz:16 16"},
        {{8}, {64}, true, {8}, {64}, "Founded kernelName:k workDim: 1 localWorkSz:8 0"},
        {{0}, {64}, true, {0}, {0}, "Founded kernelName:k workDim: 1 localWorkSz:0 0"},
        {{4, 4, 2}, {10, 9, 3}, true, {4, 4, 2}, {12, 12, 4}, "Founded kernelName:k workDim: 3 localWorkSz:4 4"},
        // Negative entries are sizes near 2^64: the least multiple not below
        // the global size is the tuned size itself (which no device takes),
        // never a wrapped-around 0 that would launch nothing.
        {{-1}, {100}, true, {SIZE_MAX}, {SIZE_MAX}, "Founded kernelName:k workDim: 1 localWorkSz:-1 0"},
        {{-64, 8},
         {100, 30},
         true,
         {SIZE_MAX - 63, 8},
         {SIZE_MAX - 63, 32},
         "Founded kernelName:k workDim: 2 localWorkSz:-64 8"},
        // A tuned entry of another dimension count leaves the launch's sizes alone.
        {{16, 16}, {64, 64, 4}, false, {0, 0, 0}, {0, 0, 0}, "Founded kernelName:k workDim: 3 localWorkSz:0 0"},
    };
    for (const TunedCase &c : cases) {
        RuntimeProbe cl({1024, 1024, 1024}, 1024);
        std::vector<int> tuned = c.tuned;
        ASSERT_TRUE(cl.InsertOpenCLProfiling2DInfo("k", tuned));
        const VXC::OpenCL::WorkGroup wg{c.global.size(), 0, nullptr, c.global.data(), nullptr};
        // Both outputs start at 0 so that the mismatched entry can be seen to write neither.
        Sizes local(c.global.size(), 0);
        Sizes global(c.global.size(), 0);
        orvex_test::LogCapture log;
        EXPECT_EQ(cl.GetLocalWorkSizeFromMap("k", wg, local.data(), global.data()), c.applied);
        EXPECT_EQ(local, c.expectedLocal);
        EXPECT_EQ(global, c.expectedGlobal);
        const std::vector<std::string> debug = gpurt_test::At(log, gpurt_test::kDebug);
        ASSERT_EQ(debug.size(), 1u);
        EXPECT_TRUE(gpurt_test::IsPrefixed(debug[0], "OpenCL.cpp", "GetLocalWorkSizeFromMap", c.debugTail)) << debug[0];
    }
    RuntimeProbe cl({64}, 64);
    const size_t g[] = {64};
    const VXC::OpenCL::WorkGroup wg{1, 0, nullptr, g, nullptr};
    size_t local = 0;
    size_t global = 0;
    orvex_test::LogCapture log;
    // A kernel without a tuned entry is an ordinary case: the lookup returns false and logs
    // nothing, not even the debug line.
    EXPECT_FALSE(cl.GetLocalWorkSizeFromMap("absent", wg, &local, &global));
    EXPECT_TRUE(log.Records().empty());
}

TEST(WorkGroup, TunedSizeLeavesALaunchWithoutGlobalSizesAlone)
{
    RuntimeProbe cl({1024, 1024}, 1024);
    std::vector<int> tuned{16, 8};
    ASSERT_TRUE(cl.InsertOpenCLProfiling2DInfo("k", tuned));
    // The dimension count matches the tuned entry, so the null global sizes are the only reason to
    // refuse; there is nothing to round up, and the global output must stay 0.
    const VXC::OpenCL::WorkGroup wg{2, 0, nullptr, nullptr, nullptr};
    Sizes local{0, 0};
    Sizes global{0, 0};
    EXPECT_FALSE(cl.GetLocalWorkSizeFromMap("k", wg, local.data(), global.data()));
    EXPECT_EQ(global, (Sizes{0, 0}));
}

TEST(WorkGroup, TunedTableKeepsTheFirstEntryAndSignExtends)
{
    RuntimeProbe cl;
    std::vector<int> first{16, 16};
    std::vector<int> second{32, 32};
    std::vector<int> negative{-1, 2};
    EXPECT_TRUE(cl.InsertOpenCLProfiling2DInfo("k1", first));
    // The second insert reports failure and does not overwrite, which is how the file reader
    // notices a duplicate name.
    EXPECT_FALSE(cl.InsertOpenCLProfiling2DInfo("k1", second));
    EXPECT_TRUE(cl.InsertOpenCLProfiling2DInfo("k2", negative));
    EXPECT_EQ(cl.Tuned().at("k1"), (Sizes{16, 16}));
    // Widening the int -1 to size_t keeps its sign bits, giving 2^64 - 1 where size_t has 64 bits,
    // not 2^32 - 1.
    EXPECT_EQ(cl.Tuned().at("k2"), (Sizes{SIZE_MAX, 2}));
}

TEST(WorkGroup, DeviceLimitAccessors)
{
    RuntimeProbe cl({256, 128, 64}, 256);
    EXPECT_EQ(cl.GetMaxWorkItemSizes(0), 256u);
    EXPECT_EQ(cl.GetMaxWorkItemSizes(2), 64u);
    // An index past the reported dimensions returns 0 instead of reading beyond the list; a
    // runtime with no limits set answers the same for index 0.
    EXPECT_EQ(cl.GetMaxWorkItemSizes(3), 0u);
    EXPECT_EQ(RuntimeProbe().GetMaxWorkItemSizes(0), 0u);
    cl.SetLocalMemSize(32768);
    // The local memory limit is inclusive: a kernel may use exactly 32768 bytes but not one more.
    EXPECT_TRUE(cl.IsKernelLocalMemSizeValid(32768));
    EXPECT_FALSE(cl.IsKernelLocalMemSizeValid(32769));
}

TEST(StringExt, PrefixAndSuffixAreByteWise)
{
    // An empty piece matches any text, even an empty one. A piece longer than the text must give
    // false without reading outside it, and letter case counts, so ".cl" does not end
    // "kernels.CL".
    const struct {
        const char *text;
        const char *piece;
        bool starts;
        bool ends;
    } cases[] = {
        {"abc", "", true, true},        {"", "", true, true},       {"c", "abc", false, false},
        {"abc", "ab", true, false},     {"abc", "bc", false, true}, {"kernels.CL", ".cl", false, false},
        {"a.bin", ".bin", false, true}, {"abc", "abc", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VXC::StringExt::StartsWith(c.text, c.piece), c.starts) << c.text << " / " << c.piece;
        EXPECT_EQ(VXC::StringExt::EndsWith(c.text, c.piece), c.ends) << c.text << " / " << c.piece;
    }
}

}  // namespace
