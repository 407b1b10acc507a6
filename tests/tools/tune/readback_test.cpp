// What the tuner writes, read by the runtime's own reader: the runtime is
// brought up on the file with InitOpencl, as the library does per frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "log_router.h"
#include "orvex/gpu/opencl_interface.h"
#include "readback.h"
#include "temp_dir.h"
#include "tuned_file.h"

namespace {

using orvex_tune::TunedEntry;

// Puts tuned local sizes in a file, brings the OpenCL runtime up on it and checks what the runtime
// took from it. Written goes through the tuner's formatter and AtomicFile, while Put stores text
// as it stands, which allows files with faults. One test asks the runtime's map directly, the
// other goes through ReadBackThroughRuntime. Both use the allocator of sim, and TearDown destroys
// the runtime before it expects that nothing of sim is outstanding.
class TuneReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Made());
        host = sim.Allocator();
    }
    void TearDown() override
    {
        DestroyOpencl();
        EXPECT_TRUE(sim.Outstanding().empty());
    }
    // Writes the entries with the tuner's writer.
    std::string Written(const std::vector<TunedEntry> &entries)
    {
        const std::string path = dir.File("tuned.conf");
        std::string text;
        std::string error;
        orvex_tune::AtomicFile f;
        EXPECT_TRUE(orvex_tune::FormatTunedText(entries, &text, &error)) << error;
        // The chain stops at the first step that fails, so error tells of that one. EXPECT is used
        // because ASSERT needs a void function; the path is therefore returned even after a
        // failure.
        EXPECT_TRUE(f.Open(path, &error) && f.Write(text, &error) && f.Commit(&error)) << error;
        return path;
    }
    std::string Put(const std::string &text) { return dir.Write("by_hand.conf", text); }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t host{};
    orvex_test::TempDir dir;
};

const std::vector<TunedEntry> kEntries = {
    {"tune_fill_1d", {64}}, {"tune_fill_2d", {16, 8}}, {"tune_fill_3d", {4, 2, 2}}};

TEST_F(TuneReadBack, OneTwoAndThreeDimensionsRoundTrip)
{
    const std::string path = Written(kEntries);
    // The capture has to exist before InitOpencl, which reads the file and would log the warnings.
    orvex_test::LogCapture log;
    ASSERT_TRUE(InitOpencl(&host, ORVEX_TUNE_KERNELS, path));
    // The reader took every record: none of its warnings.
    EXPECT_EQ(log.CountContaining("ReadOptimizedLocalWorkSz"), 0u);
    VXC::OpenCL *cl = GetOpenCL();
    ASSERT_NE(cl, nullptr);
    for (const TunedEntry &e : kEntries) {
        const size_t dims = e.local.size();
        // 100 is no multiple of 64, 16 or 8, so for those sizes the global size itself would fail
        // the remainder check below: 100 % 64 is 36.
        const std::vector<size_t> global(dims, 100);
        std::vector<size_t> local(3, 0);
        std::vector<size_t> rounded(3, 0);
        VXC::OpenCL::WorkGroup wg{dims, 0, nullptr, global.data(), nullptr};
        ASSERT_TRUE(cl->GetLocalWorkSizeFromMap(e.name, wg, local.data(), rounded.data())) << e.name;
        for (size_t d = 0; d < dims; ++d) {
            EXPECT_EQ(local[d], static_cast<size_t>(e.local[d])) << e.name << " dimension " << d;
            EXPECT_EQ(rounded[d] % local[d], 0u);
        }
        // Exactly that many sizes: a launch of another dimension count keeps its own.
        VXC::OpenCL::WorkGroup other{dims % 3 + 1, 0, nullptr, global.data(), nullptr};
        // dims % 3 + 1 turns 1 into 2, 2 into 3 and 3 into 1, so the lookup is always made with a
        // count the entry does not have.
        EXPECT_FALSE(cl->GetLocalWorkSizeFromMap(e.name, other, local.data(), rounded.data())) << e.name;
    }
}

TEST_F(TuneReadBack, RefusedOrChangedFilesAreCaught)
{
    orvex_tune::LogRouter router(false);
    std::string error;
    EXPECT_TRUE(
        orvex_tune::ReadBackThroughRuntime(&host, ORVEX_TUNE_KERNELS, Written(kEntries), kEntries, router, &error))
        << error;
    // A file written from no entries is still a valid file, and with nothing expected it passes.
    EXPECT_TRUE(orvex_tune::ReadBackThroughRuntime(&host, ORVEX_TUNE_KERNELS, Written({}), {}, router, &error))
        << error;

    // The last three texts get past the reader and fail on comparison: a different size, three
    // sizes where two are looked up, and no entry at all.
    const struct {
        std::string text;
        std::vector<TunedEntry> expected;
        const char *error;
    } cases[] = {
        // Only the runtime refuses these: the expectation is met by the first line.
        {"k1,16 16\nk1,16 16\n", {{"k1", {16, 16}}}, "the runtime's reader refused"},
        {"k1,16 16\nk2,1 2 3 4\n", {{"k1", {16, 16}}}, "the runtime's reader refused"},
        {"k1,16 8\n", {{"k1", {16, 16}}}, "as 16 8, not 16 16"},
        {"k1,16 16 1\n", {{"k1", {16, 16}}}, "without an entry of 2 sizes"},
        {"", {{"k1", {8}}}, "without an entry of 1 sizes"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(
            orvex_tune::ReadBackThroughRuntime(&host, ORVEX_TUNE_KERNELS, Put(c.text), c.expected, router, &error))
            << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        // A runtime left up here would still be there, with this file's entries, when the next
        // case starts.
        EXPECT_EQ(GetOpenCL(), nullptr);
    }
    // Nothing is expected here either, but a file that does not exist is refused, unlike the empty
    // one.
    EXPECT_FALSE(
        orvex_tune::ReadBackThroughRuntime(&host, ORVEX_TUNE_KERNELS, dir.File("missing.conf"), {}, router, &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

}  // namespace
