// The tuned work-size file: its text, updates that keep other kernels'
// entries, and replacing it whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "temp_dir.h"
#include "tuned_file.h"

namespace {

using orvex_test::ReadOrMissing;
using orvex_tune::AtomicFile;
using orvex_tune::FormatTunedText;
using orvex_tune::MergeTuned;
using orvex_tune::ParseTunedText;
using orvex_tune::TunedEntry;

// A formatter failure is recorded with its error text but doesn't stop the test: EXPECT_TRUE is
// not fatal, so the helper still returns whatever text holds, which is the empty string if nothing
// was written.
std::string Format(const std::vector<TunedEntry> &entries)
{
    std::string text;
    std::string error;
    EXPECT_TRUE(FormatTunedText(entries, &text, &error)) << error;
    return text;
}

TEST(TuneFileText, OneLinePerKernelNameCommaSizes)
{
    EXPECT_EQ(Format({{"k1", {64}}, {"k2", {16, 8}}, {"k3", {4, 2, 1}}}), "k1,64\nk2,16 8\nk3,4 2 1\n");
    EXPECT_EQ(Format({}), "");
}

TEST(TuneFileText, RefusesEntriesTheReaderCouldNotTakeBack)
{
    // In order: an empty name, a name holding the separator, a name that would split its line in
    // two, no sizes, one size more than the three allowed, and a repeated name.
    const std::vector<std::vector<TunedEntry>> bad = {
        {{"", {1}}}, {{"a,b", {1}}}, {{"a\nb", {1}}}, {{"k", {}}}, {{"k", {1, 2, 3, 4}}}, {{"k", {1}}, {"k", {2}}},
    };
    for (const auto &entries : bad) {
        std::string text = "untouched";
        std::string error;
        EXPECT_FALSE(FormatTunedText(entries, &text, &error)) << entries[0].name;
        // The marker shows that a refusal writes nothing to the output. The repeated name matters
        // most here, since its first entry is valid and only the second one fails.
        EXPECT_EQ(text, "untouched");
        EXPECT_FALSE(error.empty());
    }
}

TEST(TuneFileText, ReadsByTheReadersRules)
{
    std::vector<TunedEntry> entries;
    std::string error;
    // One input covers the tolerated forms: an empty line is skipped, a carriage return before the
    // newline is dropped, -1 passes as a size, a name may contain a space, and one comma may end
    // the line.
    ASSERT_TRUE(ParseTunedText("k1,16 16\n\nk2,8\r\nk3,-1\nk 4,2 2 2,\n", &entries, &error)) << error;
    EXPECT_EQ(entries, (std::vector<TunedEntry>{{"k1", {16, 16}}, {"k2", {8}}, {"k3", {-1}}, {"k 4", {2, 2, 2}}}));

    // Each error is only the start of the expected message, with lines counted from 1. 2147483648
    // is one more than a 32-bit int holds, and a line of blanks is not an empty line, so it is
    // refused for lacking a name.
    const struct {
        const char *text;
        const char *error;
    } bad[] = {
        {"k1;16 16\n", "line 1: not one name"},
        {"k1,16\nk2,1,2\n", "line 2: not one name"},
        {"k1,\n", "line 1: not one name"},
        {"k1,1 2 3 4\n", "line 1: not one to three"},
        {"k1,x\n", "line 1: not one to three"},
        {"k1,2147483648\n", "line 1: not one to three"},
        {"  \n", "line 1: not one name"},
        {"k1,16 16\nk1,32 32\n", "line 2: kernel 'k1' has a second entry"},
        // Empty lines count; a repeated name is found before a later bad line.
        {"k1,8\n\n\nk2;8\n", "line 4: not one name"},
        {"k1,8\nk1,8\nk2;8\n", "line 2: kernel 'k1' has a second entry"},
    };
    for (const auto &b : bad) {
        EXPECT_FALSE(ParseTunedText(b.text, &entries, &error)) << b.text;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << " -> " << error;
    }
}

TEST(TuneFileText, UpdateKeepsOtherKernelsAndReplacesTheTunedOnes)
{
    const std::vector<TunedEntry> kept = {{"other_a", {8}}, {"tuned_1", {1, 1}}, {"tuned_2", {4}}, {"other_b", {2, 2}}};
    const std::vector<TunedEntry> fresh = {{"new_k", {32}}, {"tuned_1", {16, 8}}};
    // tuned_2 was tuned again and no local size beat the default now.
    const auto merged = MergeTuned(kept, {"tuned_1", "tuned_2", "new_k"}, fresh);
    // tuned_1 changes from 1 1 to 16 8 in its old place, tuned_2 is in the tuned list but has no
    // fresh entry and so disappears, and new_k, unknown to the old file, goes to the end.
    EXPECT_EQ(merged,
              (std::vector<TunedEntry>{{"other_a", {8}}, {"tuned_1", {16, 8}}, {"other_b", {2, 2}}, {"new_k", {32}}}));
    EXPECT_EQ(Format(merged), "other_a,8\ntuned_1,16 8\nother_b,2 2\nnew_k,32\n");
    // Without an old file: the fresh entries in tuning order.
    EXPECT_EQ(MergeTuned({}, {"new_k", "tuned_1"}, fresh), fresh);
}

class TuneFileOnDisk : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir.Made()); }
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and
    // closed before the next step reads the file.
    static void Put(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    // Files in the directory: no temporary file may stay behind.
    size_t Entries() const { return dir.Names().size(); }

    orvex_test::TempDir dir;
    // Members are initialised in declaration order, so dir must stay declared above target.
    const std::string target = dir.File("orvex_opencl_optimized.conf");
};

TEST_F(TuneFileOnDisk, ReplacesTheFileOnlyOnCommit)
{
    Put(target, "old,1\n");
    // An unusual mode, set after creation so that the umask can't alter it, lets the check below
    // tell a preserved mode from a default one.
    chmod(target.c_str(), 0640);
    std::string error;
    {
        AtomicFile f;
        ASSERT_TRUE(f.Open(target, &error)) << error;
        ASSERT_TRUE(f.Write("new,2\n", &error)) << error;
        EXPECT_EQ(ReadOrMissing(target), "old,1\n");
        // Written text must already be readable through the temporary path before the commit, not
        // held in a buffer.
        EXPECT_EQ(ReadOrMissing(f.TempPath()), "new,2\n");
        ASSERT_TRUE(f.Commit(&error)) << error;
    }
    EXPECT_EQ(ReadOrMissing(target), "new,2\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Counted after f is destroyed, so its cleanup has run and must have left the committed file
    // alone.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(TuneFileOnDisk, AbandonedOrFailedWritesLeaveTheOldFile)
{
    Put(target, "old,1\n");
    std::string error;
    {
        AtomicFile f;
        ASSERT_TRUE(f.Open(target, &error)) << error;
        ASSERT_TRUE(f.Write("new,2\n", &error)) << error;
    }  // never committed: the temporary file goes
    EXPECT_EQ(ReadOrMissing(target), "old,1\n");
    EXPECT_EQ(Entries(), 1u);

    AtomicFile missingDir;
    EXPECT_FALSE(missingDir.Open(dir.File("no/such/dir/file.conf"), &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    AtomicFile directory;
    // The target is an existing directory, and Open itself must refuse it rather than leave that
    // to Commit.
    EXPECT_FALSE(directory.Open(dir.Path(), &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

    // Not even root may create files there.
    AtomicFile proc;
    EXPECT_FALSE(proc.Open("/proc/orvex_opencl_optimized.conf", &error));
    EXPECT_EQ(error.rfind("cannot write '/proc/orvex_opencl_optimized.conf': ", 0), 0u) << error;
    EXPECT_EQ(ReadOrMissing(target), "old,1\n");
    // The three refused writers are still alive here, so a failed Open must leave no temporary
    // file even before its object is destroyed.
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
