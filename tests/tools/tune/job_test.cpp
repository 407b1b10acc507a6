// Jobs: what the tuner runs, given on the command line or in a job file.
#include <gtest/gtest.h>

#include <cstring>

#include "job.h"

namespace {

using orvex_tune::ArgKind;
using orvex_tune::Fill;
using orvex_tune::Job;
using orvex_tune::ParseJob;
using orvex_tune::ParseJobText;

// Feeds job text to the parser and compares the result with literals: ParseJob takes one line,
// ParseJobText a whole file whose name and line number must lead the message. Numeric arguments
// are held as raw bytes, so ValueOf copies them out as the type the test names. That type has to
// match the argument's kind, because ValueOf does not check it. The refusal tests compare just a
// part or the start of a message.
template <typename T>
T ValueOf(const orvex_tune::JobArg &a)
{
    T v;
    std::memcpy(&v, a.value, sizeof v);
    return v;
}

TEST(TuneJob, ParsesNameGlobalAndEveryArgumentKind)
{
    Job job;
    std::string error;
    // The values sit where a narrower parse would break: 65535 is the largest u16, 4000000000 is
    // above the signed 32-bit limit of 2147483647, and the u64 is 2^64 - 1. 1.5 and -0.25 are
    // exact in binary, so they can be compared with ==.
    ASSERT_TRUE(ParseJob("k_2d 2000x1500 buf:24000000:rand10 buf:16 i16:-2 u16:65535 i32:-7 u32:4000000000 "
                         "i64:-9000000000 u64:18446744073709551615 f32:1.5 f64:-0.25",
                         &job, &error))
        << error;
    EXPECT_EQ(job.name, "k_2d");
    EXPECT_EQ(job.global, (std::vector<size_t>{2000, 1500}));
    ASSERT_EQ(job.args.size(), 10u);
    EXPECT_EQ(job.args[0].kind, ArgKind::kBuffer);
    EXPECT_EQ(job.args[0].bytes, 24000000u);
    EXPECT_EQ(job.args[0].fill, Fill::kRandom10);
    // buf:16 names no fill, so this pins the default.
    EXPECT_EQ(job.args[1].fill, Fill::kZero);
    EXPECT_EQ(ValueOf<int16_t>(job.args[2]), -2);
    EXPECT_EQ(ValueOf<uint16_t>(job.args[3]), 65535);
    EXPECT_EQ(ValueOf<int32_t>(job.args[4]), -7);
    EXPECT_EQ(ValueOf<uint32_t>(job.args[5]), 4000000000u);
    EXPECT_EQ(ValueOf<int64_t>(job.args[6]), -9000000000ll);
    EXPECT_EQ(ValueOf<uint64_t>(job.args[7]), 18446744073709551615ull);
    EXPECT_EQ(ValueOf<float>(job.args[8]), 1.5f);
    EXPECT_EQ(ValueOf<double>(job.args[9]), -0.25);
    EXPECT_EQ(job.args[8].kind, ArgKind::kF32);

    // The same job is parsed into again: exactly three sizes show that the earlier {2000, 1500} is
    // replaced, not appended to.
    ASSERT_TRUE(ParseJob("k3 4x5x6 i32:1", &job, &error)) << error;
    EXPECT_EQ(job.global, (std::vector<size_t>{4, 5, 6}));
}

TEST(TuneJob, RefusesWhatCannotBeRun)
{
    // Numeric rows step just outside a range: 32768 is one above the largest i16, 4294967296 is
    // 2^32, and 1e39 exceeds the largest float, about 3.4e38.
    const struct {
        const char *line;
        const char *why;  // part of the message
    } cases[] = {
        {"k1", "NAME GLOBAL ARG"},
        {"k1 64", "take arguments"},
        {"k1 0 i32:1", "dimension of 0"},
        {"k1 64x0 i32:1", "dimension of 0"},
        {"k1 1x2x3x4 i32:1", "more than three"},
        {"k1 64x i32:1", "joined by 'x'"},
        {"k1 -64 i32:1", "joined by 'x'"},
        {"k1 4294967296 i32:1", "joined by 'x'"},
        {"1k 64 i32:1", "not an identifier"},
        {"k,1 64 i32:1", "not an identifier"},
        {"k1 64 i32", "KIND:VALUE"},
        {"k1 64 i8:1", "unknown kind 'i8'"},
        {"k1 64 i16:32768", "not a i16"},
        {"k1 64 u16:-1", "not a u16"},
        {"k1 64 i32:2147483648", "not a i32"},
        {"k1 64 u32:4294967296", "not a u32"},
        {"k1 64 f32:1e39", "not a f32"},
        {"k1 64 f64:nan", "not a f64"},
        {"k1 64 i32:12abc", "not a i32"},
        {"k1 64 buf:0", "1 to 2147483647"},
        {"k1 64 buf:2147483648", "1 to 2147483647"},
        {"k1 64 buf:16:ones", "unknown buffer fill"},
    };
    for (const auto &c : cases) {
        Job job;
        std::string error;
        EXPECT_FALSE(ParseJob(c.line, &job, &error)) << c.line;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.line << " -> " << error;
    }
}

TEST(TuneJob, FileHasCommentsContinuationsAndLineNumbers)
{
    // k_b spans three lines joined by backslashes. The last line ends in \r\n, and the carriage
    // return must not spoil i32:3.
    const std::string text = "# reference kernels\n"
                             "\n"
                             "k_a 64 buf:256   # one buffer\n"
                             "k_b 8x8 \\\n"
                             "    buf:256 \\\n"
                             "    i32:3\r\n";
    std::vector<Job> jobs;
    std::string error;
    ASSERT_TRUE(ParseJobText(text, "jobs.txt", &jobs, &error)) << error;
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].name, "k_a");
    EXPECT_EQ(jobs[1].name, "k_b");
    EXPECT_EQ(jobs[1].args.size(), 2u);

    const struct {
        const char *text;
        const char *error;
    } bad[] = {
        {"k_a 64 i32:1\n\nk_b 0 i32:1\n", "jobs.txt:3: global size '0' has a dimension of 0"},
        {"k_a 64 i32:1\nk_a 32 i32:1\n", "jobs.txt:2: kernel 'k_a' is listed twice"},
        {"k_a 64 \\\n", "jobs.txt:1: the last line ends in '\\'"},
        {"k_a \\\n  64 \\\n  x:1\n", "jobs.txt:1: argument 'x:1': unknown kind 'x'"},
    };
    for (const auto &b : bad) {
        // Cleared because jobs still holds the two good ones. In the first two rows k_a is valid,
        // yet nothing may be handed out once a later line fails.
        jobs.clear();
        EXPECT_FALSE(ParseJobText(b.text, "jobs.txt", &jobs, &error)) << b.text;
        EXPECT_EQ(error.substr(0, std::strlen(b.error)), b.error) << error;
        EXPECT_TRUE(jobs.empty());
    }
}

}  // namespace
