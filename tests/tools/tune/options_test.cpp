// The tuner's command line.
#include <gtest/gtest.h>

#include "options.h"

namespace {

using orvex_tune::Options;
using orvex_tune::ParseOptions;
using orvex_tune::ParseResult;

// Runs ParseOptions on argument lists and checks the returned ParseResult, the filled Options and
// the start of the error text. Parse puts a program name in front, as argv has it, and passes a
// fixed default program path. It takes the list by value, so the insertion leaves the caller's
// table alone.
ParseResult Parse(std::vector<const char *> args, Options *o, std::string *error)
{
    args.insert(args.begin(), "orvex_tune");
    return ParseOptions(static_cast<int>(args.size()), args.data(), "/default/orvexV3.bin", o, error);
}

TEST(TuneOptions, EveryOptionInBothSpellings)
{
    Options o;
    std::string error;
    // Values come both after '=' and as the next word, and the names k_a and k_b stand between
    // options. -u takes no value, so the --runs after it must still be read as an option.
    ASSERT_EQ(Parse({"-j",          "jobs.txt", "--output=out.conf",
                     "-u",          "--runs",   "7",
                     "--warmup=2",  "-m",       "12.5",
                     "--prune",     "0",        "--chart",
                     "c.png",       "-q",       "--plain-buffers",
                     "k_a",         "k_b",      "-k",
                     "k_c 8 i32:1", "--trace",  "t.json"},
                    &o, &error),
              ParseResult::kRun)
        << error;
    // No -p was given, so the default path stays.
    EXPECT_EQ(o.program, "/default/orvexV3.bin");
    EXPECT_EQ(o.jobFile, "jobs.txt");
    EXPECT_EQ(o.output, "out.conf");
    EXPECT_TRUE(o.update && o.quiet && o.plainBuffers && !o.verbose);
    EXPECT_EQ(o.measure.runs, 7);
    EXPECT_EQ(o.measure.warmups, 2);
    EXPECT_EQ(o.measure.pruneFactor, 0);
    EXPECT_EQ(o.marginPercent, 12.5);
    EXPECT_EQ(o.chart, "c.png");
    EXPECT_EQ(o.trace, "t.json");
    EXPECT_EQ(o.names, (std::vector<std::string>{"k_a", "k_b"}));
    // The spec is one argument with spaces in it and is kept whole.
    EXPECT_EQ(o.kernelSpecs, std::vector<std::string>{"k_c 8 i32:1"});
    EXPECT_EQ(Parse({"--help"}, &o, &error), ParseResult::kHelp);
}

TEST(TuneOptions, MistakesAreNamed)
{
    // Limits show best beside the accepted values above: --prune takes 0 but not 0.5, and --margin
    // takes 12.5 but neither -1 nor 100. Short spellings are reported by their long name, as -n is
    // by --runs.
    const struct {
        std::vector<const char *> args;
        const char *error;
    } cases[] = {
        {{"-k", "k 8 i32:1"}, "no output file"},
        {{"-o", "x.conf"}, "nothing to tune"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "k"}, "kernel names select jobs of a job file"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "--frobnicate"}, "unknown option --frobnicate"},
        {{"-o", "x.conf", "-k"}, "option -k needs a value"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "--update=yes"}, "option --update takes no value"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "-n", "0"}, "--runs needs"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "--warmup", "0"}, "--warmup needs"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "-m", "100"}, "--margin needs"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "-m", "-1"}, "--margin needs"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "--prune", "0.5"}, "--prune needs"},
        {{"-o", "x.conf", "-k", "k 8 i32:1", "-p", ""}, "no program"},
    };
    for (const auto &c : cases) {
        Options o;
        std::string error;
        EXPECT_EQ(Parse(c.args, &o, &error), ParseResult::kError) << c.error;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

}  // namespace
