// The dynamic-library layer and the entry-point loader where no OpenCL
// driver is installed (this binary's fixed driver directory is empty).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gpurt_test_util.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/gpu/opencl_loader.h"
#include "orvex/gpu/zel_libloader.h"
#include "orvex/host/nxa_mem_allocator.h"

namespace {

using gpurt_test::At;
using gpurt_test::kError;
using Names = std::vector<std::string>;

// Expands the entry-point list into one null check per member, so an entry added to the list is
// covered without touching this function. A single non-null member makes the result false for
// good.
bool TableIsEmpty(const VXC::OpenCLLoader &cl)
{
    bool empty = true;
#define CHECK_NULL(member, function, byName) empty = empty && cl.member == nullptr;
    VXC_OPENCL_ENTRY_POINTS(CHECK_NULL)
#undef CHECK_NULL
    return empty;
}

// The directory and file name are joined with a slash even when the directory already ends in one,
// hence the double slash in the first message. An empty directory adds no slash, and the bare name
// is left to the system's library search.
TEST(DynamicLibrary, PathIsDirectorySlashFileOrTheBareName)
{
    orvex_test::LogCapture log;
    VXC::UnixDynamicLibrary lib;
    EXPECT_FALSE(lib.Init("/nonexistent/dir/", "libnothing.so"));
    EXPECT_FALSE(lib.Init("", "libnothing.so"));
    EXPECT_EQ(At(log, kError), (Names{"failed to open library: /nonexistent/dir//libnothing.so",
                                      "failed to open library: libnothing.so"}));
    EXPECT_EQ(lib.handle, nullptr);
    log.Clear();
    ASSERT_TRUE(lib.Init("", "libm.so.6"));
    EXPECT_NE(lib.GetSymbolAddress("cos"), nullptr);
    EXPECT_EQ(lib.GetSymbolAddress("no_such_symbol_anywhere"), nullptr);
    // A failed GetSymbolAddress is silent by itself. The message for a missing symbol comes from
    // DynamicLibraryGetSymbolAddress, which the batch test below checks.
    EXPECT_TRUE(log.Records().empty());
}

TEST(DynamicLibrary, ReplacingAHandleClosesTheOldOneOnce)
{
    // The closer lambda captures nothing, so the list it appends to has to be static. Clearing it
    // keeps handles from an earlier run in the same process out of the comparison.
    static std::vector<void *> closed;
    closed.clear();
    void *first = nullptr;
    void *second = nullptr;
    {
        VXC::UnixDynamicLibrary lib;
        // Records the handle and still calls dlclose, so the libraries are really given back while
        // the order is observed.
        lib.closer = [](void *h) {
            closed.push_back(h);
            return dlclose(h);
        };
        ASSERT_TRUE(lib.Init("", "libm.so.6"));
        first = lib.handle;
        ASSERT_TRUE(lib.Init("", "libc.so.6"));
        second = lib.handle;
        // By now the second Init has closed the first handle. The second one stays open until lib
        // goes out of scope, which the check after the block confirms.
        EXPECT_EQ(closed, (std::vector<void *>{first}));
    }
    EXPECT_EQ(closed, (std::vector<void *>{first, second}));
}

TEST(DynamicLibrary, BatchResolutionCountsHitsAndListsMisses)
{
    std::unique_ptr<VXC::DynamicLibrary> lib = VXC::DynamicLibraryCreate();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(lib->Init("", "libm.so.6"));
    orvex_test::LogCapture log;
    Names missing;
    size_t count = 0;
    // Hits and misses alternate to show that a miss does not stop the batch: two names raise count
    // to 2, and the other two land in missing in the order they were asked for.
    for (const char *name : {"cos", "no_such_symbol_anywhere", "sin", "nor_this_one"}) {
        VXC::DynamicLibraryGetSymbolAddress(*lib, name, missing, count);
    }
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(missing, (Names{"no_such_symbol_anywhere", "nor_this_one"}));
    EXPECT_EQ(At(log, kError),
              (Names{"failed to load symbol: no_such_symbol_anywhere", "failed to load symbol: nor_this_one"}));
}

// Init and GetSymbolAddress by slot number (after the two destructor slots).
TEST(DynamicLibrary, SlotsInInterfaceOrder)
{
    std::unique_ptr<VXC::DynamicLibrary> lib = VXC::DynamicLibraryCreate();
    ASSERT_NE(lib, nullptr);
    // Relies on the Itanium C++ ABI: the object's first word points to its virtual table, and the
    // object itself is passed as an ordinary first argument. Reordering or inserting virtual
    // methods in the interface breaks the slot numbers 2 and 3.
    void **slots = *reinterpret_cast<void ***>(lib.get());
    auto init = reinterpret_cast<bool (*)(VXC::DynamicLibrary *, const std::string &, const std::string &)>(slots[2]);
    auto symbol = reinterpret_cast<void *(*)(VXC::DynamicLibrary *, const std::string &)>(slots[3]);
    ASSERT_TRUE(init(lib.get(), "", "libm.so.6"));
    EXPECT_NE(symbol(lib.get(), "cos"), nullptr);
    EXPECT_EQ(symbol(lib.get(), "no_such_symbol_anywhere"), nullptr);
}

TEST(Loader, NoDriverFailsBeforeTheVendorLibrary)
{
    orvex_test::LogCapture log;
    {
        VXC::OpenCLLoader cl;
        EXPECT_EQ(cl.libraryDir, ORVEX_TEST_VENDOR_LIB_DIR);
        EXPECT_FALSE(cl.Load());
        EXPECT_TRUE(TableIsEmpty(cl));
        EXPECT_EQ(cl.loadedCount, 0u);
        // The driver is opened first, and its failure ends Load before the vendor library takes a
        // reference.
        EXPECT_FALSE(ZelLibLoader::GetInstance().GetLoadStatus());
        const Names refused{"failed to open library: " ORVEX_TEST_VENDOR_LIB_DIR "/libOpenCL.so",
                            "failed to init library: libOpenCL.so"};
        EXPECT_EQ(At(log, kError), refused);
        // The two errors above account for both records at warning level or higher, so nothing
        // else was reported.
        EXPECT_EQ(orvex_test::AtOrAbove(log, gpurt_test::kWarn).size(), 2u) << "no warning";
        log.Clear();
        // Still nothing there on a second try, and nothing to give back.
        EXPECT_FALSE(cl.Load());
        EXPECT_EQ(At(log, kError), refused);
        EXPECT_EQ(orvex_test::AtOrAbove(log, gpurt_test::kWarn).size(), 2u) << "no warning";
        log.Clear();
        // Both this call and the destructor at the end of the block must stay silent after a
        // failed Load; the log was cleared just before so the check below covers the two.
        cl.Unload();
    }
    EXPECT_TRUE(log.Records().empty());
}

TEST(BringUp, NoHostAllocatorLoadsNothing)
{
    orvex_test::LogCapture log;
    EXPECT_FALSE(InitOpencl(nullptr, "program.bin", "tuned.conf"));
    const auto logged = orvex_test::AtOrAbove(log, gpurt_test::kWarn);
    // One record means the null check came before any attempt to open the driver, which would have
    // logged its own failure.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, kError);
    EXPECT_TRUE(
        gpurt_test::IsPrefixed(logged[0].second, "opencl_interface.cpp", "InitOpencl", "memAllocator is nullptr."));
    EXPECT_EQ(GetOpenCL(), nullptr);
}

TEST(BringUp, NoDriverInstallsNothing)
{
    // A zeroed record is enough: it gets past the null check, and the bring-up then stops at the
    // driver load.
    nxa_algo_mem_allocator_t host{};
    orvex_test::LogCapture log;
    EXPECT_FALSE(InitOpencl(&host, "program.bin", "tuned.conf"));
    EXPECT_EQ(orvex_test::CountLines(log, "opencl_interface.cpp", "InitOpencl", kError, "Load opencl.so fail."), 1u);
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_FALSE(ZelLibLoader::GetInstance().GetLoadStatus());
    log.Clear();
    // Destroying without a successful bring-up, and doing so twice, has to be a quiet no-op.
    DestroyOpencl();
    DestroyOpencl();
    EXPECT_TRUE(log.Records().empty());
}

}  // namespace
