// The vendor queue library on the fake driver: present with its
// constructor, present without it, and reference counted across bring-ups.
// Each test opens its fixture first and keeps it open, so the runtime's
// open by bare name finds that one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulation.h"
#include "fake_driver.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/zel_libloader.h"
#include "orvex/util/logger.h"
#include "zel_be_fixture.h"

namespace {

using gpurt_test::IsPrefixed;
using Texts = std::vector<std::string>;

using VendorTest = gpurt_test::FakeBringUpTest;

TEST_F(VendorTest, ConstructorMakesTheQueueWhenPresent)
{
    ZelFixture zel(ORVEX_ZEL_BE_DIR);
    ASSERT_TRUE(zel.ok());
    ASSERT_EQ(zel.hasConstructor(), 1);
    zel.reset();
    orvex_test::LogCapture log;
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    EXPECT_TRUE(log.Contains("success to load library: libzel_be.so", gpurt_test::kDebug));
    EXPECT_TRUE(gpurt_test::At(log, gpurt_test::kWarn).empty());
    EXPECT_EQ(zel.calls(), 1);
    // The constructor forwards to the driver's, with the runtime's properties.
    EXPECT_EQ(fake.calls("clCreateCommandQueueWithProperties"), 1);
    cl_queue_properties queue[4] = {};
    ASSERT_EQ(fake.last_queue_properties(queue, 4), 2u);
    EXPECT_EQ(queue[0], static_cast<cl_queue_properties>(CL_QUEUE_PROPERTIES));
    EXPECT_TRUE(ZelLibLoader::GetInstance().GetLoadStatus());
    DestroyOpencl();
    EXPECT_FALSE(ZelLibLoader::GetInstance().GetLoadStatus());
    EXPECT_TRUE(fake.balanced());
}

TEST_F(VendorTest, WithoutTheConstructorTheStandardOneIsUsed)
{
    ZelFixture zel(ORVEX_ZEL_BE_NOSYM_DIR);
    ASSERT_TRUE(zel.ok());
    ASSERT_EQ(zel.hasConstructor(), 0);
    orvex_test::LogCapture log;
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    const Texts e = Errors(log);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(IsPrefixed(e[0].substr(0, e[0].find(" dlerror:") + 9), "zel_libloader.cpp", "Load",
                           "dlsym ZelClCreateCommandQueueWithProperties is failed. dlerror:"))
        << e[0];
    EXPECT_TRUE(log.Contains("success to load library: libzel_be.so", gpurt_test::kDebug));
    EXPECT_EQ(zel.calls(), 0);
    EXPECT_EQ(fake.calls("clCreateCommandQueueWithProperties"), 1);
    // Loaded all the same, and given back with the runtime.
    EXPECT_TRUE(ZelLibLoader::GetInstance().GetLoadStatus());
    DestroyOpencl();
    EXPECT_FALSE(ZelLibLoader::GetInstance().GetLoadStatus());
}

TEST_F(VendorTest, ReferencesAreCountedAcrossBringUps)
{
    ZelFixture zel(ORVEX_ZEL_BE_DIR);
    ASSERT_TRUE(zel.ok());
    ZelLibLoader &vendor = ZelLibLoader::GetInstance();
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    // A second bring-up over the first: both hold a reference until the
    // first is destroyed, and the second keeps the library open.
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    EXPECT_TRUE(vendor.GetLoadStatus());
    EXPECT_NE(vendor.createCommandQueue, nullptr);
    EXPECT_EQ(zel.calls(), 2);
    DestroyOpencl();
    EXPECT_FALSE(vendor.GetLoadStatus());
    EXPECT_EQ(vendor.createCommandQueue, nullptr);

    // Loaders count one reference each; one that failed to load gives none back.
    {
        std::unique_ptr<VXC::OpenCLLoader> a(new VXC::OpenCLLoader());
        std::unique_ptr<VXC::OpenCLLoader> b(new VXC::OpenCLLoader());
        ASSERT_TRUE(a->Load());
        ASSERT_TRUE(b->Load());
        EXPECT_NE(a->ZelClCreateCommandQueueWithProperties, nullptr);
        std::unique_ptr<VXC::OpenCLLoader> broken(new VXC::OpenCLLoader());
        broken->libraryDir = dir.File("no-driver-here");
        EXPECT_FALSE(broken->Load());
        broken.reset();
        a.reset();
        EXPECT_TRUE(vendor.GetLoadStatus());
        b.reset();
        EXPECT_FALSE(vendor.GetLoadStatus());
    }
}

TEST_F(VendorTest, LoaderCountsItsOwnReferences)
{
    ZelFixture zel(ORVEX_ZEL_BE_DIR);
    ASSERT_TRUE(zel.ok());
    ZelLibLoader &vendor = ZelLibLoader::GetInstance();
    orvex_test::LogCapture log;
    ASSERT_TRUE(vendor.Load());
    ASSERT_TRUE(vendor.Load());
    EXPECT_TRUE(vendor.UnLoad());
    EXPECT_TRUE(vendor.GetLoadStatus());
    EXPECT_NE(vendor.createCommandQueue, nullptr);
    EXPECT_TRUE(vendor.UnLoad());
    EXPECT_FALSE(vendor.GetLoadStatus());
    EXPECT_EQ(vendor.createCommandQueue, nullptr);
    EXPECT_TRUE(vendor.UnLoad());  // nothing left to give back
    EXPECT_TRUE(log.Records().empty());
}

// At exit the instance closes a library whose references were not given back.
TEST(VendorExit, ReferencesLeftAtExitAreForcedClosed)
{
    // A fresh process: the instance and the logger as at start-up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    orvex_test::DeathTestChildrenThroughEmulator();
    EXPECT_EXIT(
        {
            ZelFixture zel(ORVEX_ZEL_BE_DIR);
            for (int i = 0; i < 3; ++i) {
                ZelLibLoader::GetInstance().Load();
            }
            std::exit(ZelLibLoader::GetInstance().GetLoadStatus() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "zel_libloader.cpp, ~ZelLibLoader, [0-9]+, The resource is not released and is about to be forcibly released!");
}

// The same when the process logs its first message only after the first
// Load, as the runtime's bring-up does ("success to load library") in a
// process that never called OrvexInit: the logger is still there at exit.
TEST(VendorExit, ForcedCloseIsLoggedWhenTheFirstMessageCameAfterTheLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    orvex_test::DeathTestChildrenThroughEmulator();
    EXPECT_EXIT(
        {
            ZelFixture zel(ORVEX_ZEL_BE_DIR);
            const bool loaded = ZelLibLoader::GetInstance().Load();
            VXC::Logger::D("ORVEX_TEST", "first message");
            std::exit(loaded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "first message(.|\n)*zel_libloader.cpp, ~ZelLibLoader, [0-9]+, The resource is not released and is about to "
        "be forcibly released!");
}

}  // namespace
