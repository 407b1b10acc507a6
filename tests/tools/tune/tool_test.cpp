// orvex_tune as a user runs it: real kernels on PoCL, measured through the
// runtime. Times are whatever the machine gives, so the run is checked for
// structure only; bad input must fail clearly and leave the file alone.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "chart.h"
#include "emulation.h"
#include "temp_dir.h"
#include "trace_json.h"
#include "tuned_file.h"

namespace {

using orvex_test::ReadOrMissing;

// Runs the tuner's executable through the shell and judges it by its exit code, its captured
// output and the files it leaves behind. Run redirects both streams into the test's temporary
// directory and returns their text with the exit code. Put prepares job files and the tuned file
// that conf points to, which has to be in place before the run that updates or must not touch it.
// The tests cover a full tuning run, the spans of a trace and a series of refusals.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// A later Run in the same test overwrites the files out and err, so Outcome holds their text
// rather than their paths.
class TuneTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Made()); }

    // Runs the tool with the fixture program; arguments are shell words.
    Outcome Run(const std::string &args)
    {
        // The paths added here are quoted for the shell, but args goes in as it is, so callers
        // quote their own words.
        const std::string command = orvex_test::ProgramCommand(ORVEX_TUNE_TOOL) + " --program '" + ORVEX_TUNE_KERNELS +
                                    "' " + args + " > '" + dir.File("out") + "' 2> '" + dir.File("err") + "'";
        const int status = std::system(command.c_str());
        Outcome o;
        // Exit codes run from 0 to 255, so -1 cannot be mistaken for one; it marks a command that
        // did not exit normally.
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = ReadOrMissing(dir.File("out"));
        o.err = ReadOrMissing(dir.File("err"));
        return o;
    }
    std::string Put(const std::string &name, const std::string &text) { return dir.Write(name, text); }

    // dir has to be declared before conf: members are initialised in declaration order, and conf
    // calls dir.File.
    orvex_test::TempDir dir;
    const std::string conf = dir.File("orvex_opencl_optimized.conf");
};

// Every written size divides the kernel's global size in its dimension.
void ExpectValidEntry(const orvex_tune::TunedEntry &e, const std::vector<size_t> &global)
{
    // The count is checked first because the loop indexes e.local by the dimensions of global.
    // ASSERT_GT likewise guards the division from a size of 0. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(e.local.size(), global.size()) << e.name;
    for (size_t d = 0; d < global.size(); ++d) {
        ASSERT_GT(e.local[d], 0) << e.name;
        EXPECT_EQ(global[d] % static_cast<size_t>(e.local[d]), 0u) << e.name << " dimension " << d;
    }
}

TEST_F(TuneTool, TunesOneTwoAndThreeDimensionsAndKeepsOtherEntries)
{
    // Each buffer has four bytes per work item: 256 * 4 = 1024, 16 * 8 * 4 = 512 and 4 * 4 * 2 * 4
    // = 128. A changed global size needs its buffer changed with it.
    const std::string jobs = Put("jobs.txt", "# fixture kernels\n"
                                             "tune_fill_1d 256 buf:1024 u32:7\n"
                                             "tune_fill_2d 16x8 buf:512 u32:7\n"
                                             "tune_fill_3d 4x4x2 buf:128 u32:7\n");
    // kept_kernel has no job and must survive the update, while tune_fill_2d already has an entry
    // when it is tuned.
    Put("orvex_opencl_optimized.conf", "kept_kernel,4 4\ntune_fill_2d,1 1\n");
    // A build without cairo (the aarch64 one) refuses --chart before it tunes.
    const std::string chartOption = " --chart '" + dir.File("chart.png") + "'";
    if (!orvex_tune::ChartSupported()) {
        // Apart from the chart option these are the arguments of the run below, which must
        // succeed, so the refusal can only come from --chart.
        const Outcome refused = Run("--jobs '" + jobs + "' --output '" + conf + "' --update --runs 2" + chartOption);
        EXPECT_EQ(refused.code, 2);
        EXPECT_NE(refused.err.find("--chart: this build of the tool has no PNG support"), std::string::npos)
            << refused.err;
        std::printf("this build of the tuner has no --chart: the chart is not checked\n");
    }
    const Outcome o = Run("--jobs '" + jobs + "' --output '" + conf + "' --update --runs 2" +
                          (orvex_tune::ChartSupported() ? chartOption : std::string()));
    ASSERT_EQ(o.code, 0) << o.err;
    for (const char *name : {"tune_fill_1d", "tune_fill_2d", "tune_fill_3d"}) {
        EXPECT_NE(o.out.find(name), std::string::npos) << o.out;
        EXPECT_NE(o.err.find(std::string("tuning ") + name), std::string::npos) << o.err;
    }
    EXPECT_NE(o.err.find("read back through the runtime"), std::string::npos) << o.err;

    std::vector<orvex_tune::TunedEntry> entries;
    std::string error;
    ASSERT_TRUE(orvex_tune::ParseTunedText(ReadOrMissing(conf), &entries, &error)) << error << ReadOrMissing(conf);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], (orvex_tune::TunedEntry{"kept_kernel", {4, 4}}));
    // The same global sizes as in jobs.txt above; the two have to be changed together.
    const std::map<std::string, std::vector<size_t>> globals = {
        {"tune_fill_1d", {256}}, {"tune_fill_2d", {16, 8}}, {"tune_fill_3d", {4, 4, 2}}};
    // Starts at 1 because entry 0 is the kept one. The number of entries is not checked: a kernel
    // gets one only if a local size beats the default by the margin, which depends on the machine.
    for (size_t i = 1; i < entries.size(); ++i) {
        ASSERT_EQ(globals.count(entries[i].name), 1u) << entries[i].name;
        ExpectValidEntry(entries[i], globals.at(entries[i].name));
    }

    if (orvex_tune::ChartSupported()) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // This reads just the header, enough to show that the file is a PNG. No finishing read
        // follows, so png_image_free has to release the reader's state.
        ASSERT_NE(png_image_begin_read_from_file(&image, (dir.File("chart.png")).c_str()), 0) << image.message;
        png_image_free(&image);
    }

    // Plain process memory instead of imported shared memory.
    const Outcome plain = Run("--kernel 'tune_fill_1d 256 buf:1024 u32:7' --plain-buffers --output '" +
                              dir.File("plain.conf") + "' --runs 1");
    ASSERT_EQ(plain.code, 0) << plain.err;
    // entries still holds the first file's list. kept_kernel is not in globals, so at() below
    // would throw if the parse appended instead of replacing.
    ASSERT_TRUE(orvex_tune::ParseTunedText(ReadOrMissing(dir.File("plain.conf")), &entries, &error)) << error;
    for (const auto &e : entries) {
        ExpectValidEntry(e, globals.at(e.name));
    }
}

// --trace: the bring-up, then each job with its launches inside it, then
// the read-back, on the tool's thread.
TEST_F(TuneTool, TraceHoldsTheBringUpEachJobWithItsLaunchesAndTheReadBack)
{
#ifdef ORVEX_TRACE_OFF
    // GTEST_SKIP returns from the test, so what follows is compiled but not run.
    GTEST_SKIP() << "built with ORVEX_TRACE off: no spans to find";
#endif
    const std::string trace = dir.File("tune.json");
    const Outcome o = Run("--kernel 'tune_fill_1d 256 buf:1024 u32:7' --kernel 'tune_fill_2d 16x8 buf:512 u32:7' "
                          "--runs 1 --output '" +
                          conf + "' --trace '" + trace + "'");
    ASSERT_EQ(o.code, 0) << o.err;
    const orvex_test::TraceRead r = orvex_test::ReadTraceFile(trace);
    ASSERT_EQ(r.fault, "");
    EXPECT_TRUE(r.open.empty());
    std::map<std::string, std::vector<orvex_test::TraceSpan>> byName;
    for (const auto &s : r.spans) {
        byName[s.name].push_back(s);
    }
    // operator[] yields an empty list for a name without spans, so a missing span fails the size
    // check. These are ASSERTs because the elements are indexed below.
    ASSERT_EQ(byName["tune.bringup"].size(), 1u);
    ASSERT_EQ(byName["tune.job"].size(), 2u);
    ASSERT_EQ(byName["tune.readback"].size(), 1u);
    // The reference stays valid although later lookups may insert names, because a std::map does
    // not move its elements.
    const auto &jobs = byName["tune.job"];
    // Equal times are allowed, since one span may begin on the same tick as the last one ends.
    EXPECT_LE(byName["tune.bringup"][0].end, jobs[0].begin);
    EXPECT_LE(jobs[0].end, jobs[1].begin);
    EXPECT_LE(jobs[1].end, byName["tune.readback"][0].begin);
    size_t launches[2] = {0, 0};
    for (const auto &launch : byName["tune.launch"]) {
        EXPECT_EQ(launch.tid, jobs[0].tid);
        EXPECT_EQ(launch.depth, 1);
        for (size_t j = 0; j < 2; ++j) {
            // The comparison adds 0 or 1, so each launch is counted for the job whose span
            // encloses it.
            launches[j] += launch.begin >= jobs[j].begin && launch.end <= jobs[j].end;
        }
    }
    // Even with --runs 1 a candidate that runs through is launched twice, once to warm up and once
    // timed.
    EXPECT_GT(launches[0], 1u);
    EXPECT_GT(launches[1], 1u);
    EXPECT_EQ(launches[0] + launches[1], byName["tune.launch"].size()) << "every launch inside a job";
}

TEST_F(TuneTool, BadInputFailsClearlyAndLeavesTheFileUntouched)
{
    const std::string old = "kept_kernel,4 4\n";
    const std::string badJobs = Put("bad_jobs.txt", "tune_fill_1d 256 buf:1024 u32:7\ntune_fill_2d 16x8 q:1\n");
    const std::string goodJobs = Put("good_jobs.txt", "tune_fill_1d 256 buf:1024 u32:7\n");
    const struct {
        std::string args;
        const char *message;
    } cases[] = {
        {"--kernel 'no_such_kernel 64 buf:256'", "unknown kernel 'no_such_kernel': not in program"},
        {"--jobs '" + goodJobs + "' no_such_kernel", "unknown kernel 'no_such_kernel': no job for it"},
        {"--kernel 'tune_fill_1d 0 buf:256 u32:1'", "global size '0' has a dimension of 0"},
        {"--kernel 'tune_fill_2d 16x0 buf:256 u32:1'", "global size '16x0' has a dimension of 0"},
        {"--jobs '" + badJobs + "'", "bad_jobs.txt:2: argument 'q:1': unknown kind 'q'"},
        {"--jobs '" + dir.File("no_jobs.txt") + "'", "cannot read '"},
    };
    for (const auto &c : cases) {
        // Written anew for each case, so that one case changing the file cannot affect the next.
        // --update is not given here, so the old entries must survive even a run that was not
        // asked to keep them.
        Put("orvex_opencl_optimized.conf", old);
        const Outcome o = Run(c.args + " --output '" + conf + "' --runs 1");
        EXPECT_NE(o.code, 0) << c.args;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << "\n" << o.err;
        EXPECT_EQ(ReadOrMissing(conf), old) << c.args;
    }

    // An existing file the runtime would refuse is not updated.
    const std::string refused = "k1,16 16\nk1,32 32\n";
    Put("orvex_opencl_optimized.conf", refused);
    // The job file is good, so the failure can only come from the existing file, which --update
    // has to read in order to keep its other entries.
    Outcome o = Run("--jobs '" + goodJobs + "' --output '" + conf + "' --update --runs 1");
    EXPECT_NE(o.code, 0);
    EXPECT_NE(o.err.find("line 2: kernel 'k1' has a second entry"), std::string::npos) << o.err;
    EXPECT_EQ(ReadOrMissing(conf), refused);

    // Outputs that cannot be written are found before anything is measured.
    for (const std::string &out : {dir.File("no/such/dir/tuned.conf"), dir.Path(), std::string("/proc/tuned.conf")}) {
        // The three paths fail in different ways: the parent directory is missing, the path is
        // itself a directory, or /proc does not let a file be created.
        o = Run("--jobs '" + goodJobs + "' --output '" + out + "' --runs 1");
        EXPECT_NE(o.code, 0) << out;
        EXPECT_NE(o.err.find("cannot write '" + out + "'"), std::string::npos) << o.err;
        // The first test finds "tuning " with a kernel's name in the output of a good run; its
        // absence shows that no job was started.
        EXPECT_EQ(o.err.find("tuning "), std::string::npos) << o.err;
    }
    // No temporary file stayed behind.
    for (const std::string &name : dir.Names()) {
        // The directory has served every run of this test, so this covers all the failures above
        // at once.
        EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
    }
}

}  // namespace
