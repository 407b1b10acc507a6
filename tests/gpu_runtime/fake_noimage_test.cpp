// The loader on a driver that lacks one entry point (clCreateImage).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_cl_control.h"
#include "gpurt_test_util.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/gpu/opencl_loader.h"

namespace {

using Texts = std::vector<std::string>;

// Expands the entry-point list into one check per function pointer. An entry whose byName is false
// adds nothing even if it is null, so the result covers just the functions looked up by name.
size_t NullEntries(const VXC::OpenCLLoader &cl)
{
    size_t n = 0;
#define COUNT_NULL(member, function, byName) n += byName && cl.member == nullptr ? 1 : 0;
    VXC_OPENCL_ENTRY_POINTS(COUNT_NULL)
#undef COUNT_NULL
    return n;
}

TEST(MissingEntryPoint, LoadNamesItAndFailsEveryTime)
{
    // This driver directory lacks clCreateImage, so of the 31 names looked up, 30 resolve and one
    // stays null.
    FakeCl fake(ORVEX_FAKE_CL_NOIMAGE_DIR);
    ASSERT_TRUE(fake.ok());
    VXC::OpenCLLoader cl;
    orvex_test::LogCapture log;
    EXPECT_FALSE(cl.Load());
    EXPECT_EQ(cl.clCreateImage, nullptr);
    EXPECT_EQ(NullEntries(cl), 1u);  // the other thirty are set
    EXPECT_EQ(cl.loadedCount, 30u);
    const Texts expected{"failed to load symbol: clCreateImage", "failed to load symbols"};
    Texts errors;
    for (const std::string &m : gpurt_test::At(log, gpurt_test::kError)) {
        // Lines that start with zel_libloader.cpp concern the separate vendor library, so they are
        // dropped before the exact comparison.
        if (m.rfind("zel_libloader.cpp", 0) != 0) {
            errors.push_back(m);
        }
    }
    EXPECT_EQ(errors, expected);

    // A later Load does not take the partial table for a loaded one.
    log.Clear();
    EXPECT_FALSE(cl.Load());
    errors.clear();
    for (const std::string &m : gpurt_test::At(log, gpurt_test::kError)) {
        if (m.rfind("zel_libloader.cpp", 0) != 0) {
            errors.push_back(m);
        }
    }
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(cl.loadedCount, 30u);

    // Reset clears the table and keeps the rest.
    cl.Reset();
    EXPECT_EQ(NullEntries(cl), 31u);
    EXPECT_EQ(cl.loadedCount, 30u);
    // Reset leaves the library handle and the count of 30 in place, so Unload is still needed to
    // bring both back to their empty state.
    EXPECT_NE(cl.library, nullptr);
    cl.Unload();
    EXPECT_EQ(cl.loadedCount, 0u);
    EXPECT_EQ(cl.library, nullptr);
}

TEST(MissingEntryPoint, BringUpFailsAtTheLoad)
{
    FakeCl fake(ORVEX_FAKE_CL_NOIMAGE_DIR);
    ASSERT_TRUE(fake.ok());
    fake.reset();
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t record = host.Allocator();
    orvex_test::LogCapture log;
    EXPECT_FALSE(InitOpencl(&record, "k.cl", ""));
    // Its message is that of a missing driver (loader_test.cpp): what counts
    // here is that nothing past the load was tried.
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_EQ(fake.calls("clGetPlatformIDs"), 0);
    EXPECT_TRUE(fake.balanced());
}

}  // namespace
