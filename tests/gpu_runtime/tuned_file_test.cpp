// The tuned work-size file: lines of a kernel name, a comma and one to three
// integers; the reader stops at the first bad record and keeps the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gpu/tuned_file.h"
#include "gpurt_test_util.h"
#include "runtime_probe.h"

namespace {

using Table = std::map<std::string, std::vector<size_t>>;

// One input file and what reading it must give. The table is compared for refused files too, since
// records read before the bad line stay in the runtime.
struct FileCase {
    const char *name;
    std::string contents;
    bool accepted;
    Table table;
    std::string warning;  // "" for none; "%s" stands for the file's path
};

TEST(TunedFile, RecordsAndBadLines)
{
    // A size is read as a signed 32-bit int and then widened, so "-1" is accepted and becomes
    // SIZE_MAX, while 4294967296 (2^32) does not fit and counts as no size at all. Reading stops
    // at the first character that is not part of a number: "16 16abc" still gives {16, 16}, but
    // "x" gives nothing and the record is refused.
    const FileCase cases[] = {
        {"records around an empty line", "k1,16 16\n\nk2,8\n", true, {{"k1", {16, 16}}, {"k2", {8}}}, ""},
        {"no final line feed", "k1,4 2 1", true, {{"k1", {4, 2, 1}}}, ""},
        {"carriage returns", "k1,16 16\r\nk2,8\r\n", true, {{"k1", {16, 16}}, {"k2", {8}}}, ""},
        {"text after the numbers", "k1,16 16abc\n", true, {{"k1", {16, 16}}}, ""},
        {"a name with spaces", " k 1 ,8\n", true, {{" k 1 ", {8}}}, ""},
        {"a comma at the end", "k1,8 8,\n", true, {{"k1", {8, 8}}}, ""},
        {"negative size", "k1,-1\n", true, {{"k1", {SIZE_MAX}}}, ""},
        {"empty file", "", true, {}, ""},
        {"duplicate name",
         "k1,16 16\nk1,32 32\n",
         false,
         {{"k1", {16, 16}}},
         "InsertOpenCLProfiling2DInfo is failed. kernelName:k1"},
        {"no comma", "k1;16 16\n", false, {}, "config is invalid. file:%s"},
        {"extra comma", "k1,8,8\n", false, {}, "config is invalid. file:%s"},
        {"a line of spaces", "k1,4\n   \nk2,8\n", false, {{"k1", {4}}}, "config is invalid. file:%s"},
        {"four sizes", "k1,1 2 3 4\n", false, {}, "invalid config file %s"},
        {"no size", "k0,8\nk1,x\n", false, {{"k0", {8}}}, "invalid config file %s"},
        {"size beyond 32 bits", "k1,4294967296\n", false, {}, "invalid config file %s"},
    };
    // Each case gets its own directory and runtime, so a record kept from one case cannot show up
    // as a duplicate name in the next.
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        gpurt_test::TempDir dir;
        const std::string path = dir.Write("tuned.conf", c.contents);
        orvex_test::RuntimeProbe cl;
        orvex_test::LogCapture log;
        EXPECT_EQ(ReadOptimizedLocalWorkSz(path, &cl), c.accepted);
        // Copying into a Table makes the comparison independent of the order and container type in
        // which the runtime holds its entries.
        EXPECT_EQ(Table(cl.Tuned().begin(), cl.Tuned().end()), c.table);
        const std::vector<std::string> warnings = gpurt_test::At(log, gpurt_test::kWarn);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            std::string expected = c.warning;
            // Only messages that carry the path contain "%s"; the duplicate-name message has the
            // kernel name instead and is compared as it stands.
            const size_t at = expected.find("%s");
            if (at != std::string::npos) {
                expected.replace(at, 2, path);
            }
            // This has to be an ASSERT, because warnings[0] is read right after it.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(
                gpurt_test::IsPrefixed(warnings[0], "opencl_interface.cpp", "ReadOptimizedLocalWorkSz", expected))
                << warnings[0];
        }
        // A bad tuned file costs speed, not correctness, so it must never be logged as an error.
        EXPECT_TRUE(gpurt_test::At(log, gpurt_test::kError).empty());
    }
}

TEST(TunedFile, MissingFileAndEmptyPath)
{
    gpurt_test::TempDir dir;
    orvex_test::RuntimeProbe cl;
    orvex_test::LogCapture log;
    // The directory exists but nothing was written to it, so opening the file is what fails.
    EXPECT_FALSE(ReadOptimizedLocalWorkSz(dir.File("absent.conf"), &cl));
    const std::vector<std::string> warnings = gpurt_test::At(log, gpurt_test::kWarn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(gpurt_test::IsPrefixed(warnings[0], "opencl_interface.cpp", "ReadOptimizedLocalWorkSz",
                                       "Warning: Open optimized config file is failed, opencl will run slowly."));
    log.Clear();
    // An empty path also returns false, but unlike a missing file it logs nothing at any level.
    EXPECT_FALSE(ReadOptimizedLocalWorkSz("", &cl));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(cl.Tuned().empty());
}

}  // namespace
