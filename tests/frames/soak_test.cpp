// A thousand small frames through one session with the OpenCL raw2x
// object: every host buffer given back, no imported buffer left with the
// driver, no runtime left installed, and the process does not grow.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_probe.h"
#include "emulation.h"
#include "frame_fixture.h"
#include "host_raw2x/opencl_raw2x.h"
#include "host_session.h"
#include "open_descriptors.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_SOAK_UNDER_ASAN 1
#endif
#endif

#ifdef ORVEX_SOAK_UNDER_ASAN
// AddressSanitizer keeps freed memory in a quarantine (256 MB) before its
// allocator reuses it. Each frame brings the runtime up and down, so the
// quarantine is full after the warm-up and from then on recycles chunks
// through per-thread caches: the resident size drifts by 15 to 30 MB over
// the soak on a loaded machine, whatever this code does, against 3 to 8 MB
// without it. This one test measures the resident size, so it runs without
// the quarantine; every other test keeps it. Options given in ASAN_OPTIONS
// still apply on top of these.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

namespace {

long ProcessResidentKiB()
{
    long kib = -1;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f) != nullptr) {
            if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) {
                break;
            }
        }
        std::fclose(f);
    }
    return kib;
}

// The resident pages of the program's own anonymous mappings (heap, thread
// stacks and arenas, the driver's objects), as /proc/self/maps lists them.
long AnonymousResidentKiB()
{
    const long page = sysconf(_SC_PAGESIZE);
    long pages = 0;
    FILE *f = std::fopen("/proc/self/maps", "r");
    if (f == nullptr) {
        return -1;
    }
    char line[512];
    std::vector<unsigned char> resident;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[8] = {};
        unsigned long inode = 1;
        char path[256] = {};
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %lu %255s", &start, &end, perms, &inode, path) < 4) {
            continue;
        }
        // File mappings count the page cache, which other processes fill.
        if (inode != 0 || perms[0] != 'r' ||
            (path[0] != '\0' && std::strcmp(path, "[heap]") != 0 && std::strcmp(path, "[stack]") != 0)) {
            continue;
        }
        resident.assign((end - start + page - 1) / page, 0);
        if (mincore(reinterpret_cast<void *>(start), end - start, resident.data()) != 0) {
            continue;
        }
        for (unsigned char r : resident) {
            pages += r & 1;
        }
    }
    std::fclose(f);
    return pages * (page / 1024);
}

// Natively the process's resident size. Under emulation the process is the
// emulator, whose cache of translated code alone grows by about a GiB over
// this soak; the program's own anonymous memory is measured instead (the
// emulator's /proc/self/maps lists the program's mappings only).
long ResidentKiB()
{
    return orvex_test::kUnderEmulation ? AnonymousResidentKiB() : ProcessResidentKiB();
}

// One session of 32 x 16 frames with the OpenCL object.
class FrameSoak : public orvex_test::HostSessionTest {
protected:
    static constexpr int kFrames = 1000;
    static constexpr int kWarmUp = 50;

    Raw2xObject *Object() override { return &object; }
    void SetUp() override
    {
        HostSessionTest::SetUp();
        if (!HasFatalFailure()) {
            Geometry(32, 16);
        }
    }
    // A soak that stopped early may have left burst mode on.
    void TearDown() override
    {
        OrvexSetBurstMode(0);
        HostSessionTest::TearDown();
    }

    // kFrames frames, each checked by `afterFrame` and giving the first
    // frame's image; after the warm-up neither the open descriptors nor the
    // resident size may grow. A context, program or queue lost per frame
    // would add far more than the bound.
    template <typename Check>
    void Soak(Check afterFrame)
    {
        std::vector<uint8_t> image;
        int descriptors = 0;
        long resident = 0;
        for (int i = 0; i < kFrames; ++i) {
            orvex_test::HostFrame frame(32, 16);
            ASSERT_EQ(session->Process(&frame.meta, &frame.run), 0) << "frame " << i;
            afterFrame(i);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            const std::vector<uint8_t> out(frame.output.begin(), frame.output.begin() + frame.ImageBytes());
            if (i == 0) {
                image = out;
            }
            ASSERT_EQ(out, image) << "frame " << i;  // the same frame gives the same image every time
            if (i == kWarmUp) {
                descriptors = orvex_test::OpenDescriptors();
                resident = ResidentKiB();
            }
        }
        EXPECT_EQ(orvex_test::OpenDescriptors(), descriptors);
        const long grown = ResidentKiB() - resident;
        EXPECT_LT(grown, 16 * 1024L) << (orvex_test::kUnderEmulation ? "anonymous " : "") << "resident KiB after frame "
                                     << kWarmUp << ": " << resident;
    }

    orvex_host::OpenClRaw2x object;
};

TEST_F(FrameSoak, ThousandFramesBalanceEverything)
{
    Soak([this](int i) {
        ASSERT_EQ(GetOpenCL(), nullptr) << "frame " << i;
        ASSERT_TRUE(sim.Outstanding().empty()) << "frame " << i;
    });
    EXPECT_EQ(sim.MallocCalls(), 2 * kFrames);
    EXPECT_EQ(sim.Frees().size(), static_cast<size_t>(2 * kFrames));
    orvex_test::ExpectNoMappingLeft();
}

// The same in burst mode: one runtime and one pair of buffers for the whole
// soak, the same image every time, and everything given back at the end.
TEST_F(FrameSoak, ThousandBurstFramesKeepOneRuntimeAndOnePairOfBuffers)
{
    ASSERT_EQ(OrvexSetBurstMode(1), 0);
    VXC::OpenCL *runtime = nullptr;
    Soak([&](int i) {
        if (i == 0) {
            runtime = GetOpenCL();
            ASSERT_NE(runtime, nullptr);
        }
        ASSERT_EQ(GetOpenCL(), runtime) << "frame " << i;
        ASSERT_EQ(sim.Outstanding().size(), 2U) << "frame " << i;
    });
    EXPECT_EQ(sim.MallocCalls(), 2);
    ASSERT_EQ(OrvexSetBurstMode(0), 0);
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_TRUE(sim.Outstanding().empty());
    EXPECT_EQ(sim.Frees().size(), 2U);
    orvex_test::ExpectNoMappingLeft();
}

}  // namespace
