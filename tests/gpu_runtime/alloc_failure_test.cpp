// Runtime objects that cannot be allocated: each failure is reported, and
// nothing is left half made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_new.h"
#include "gpurt_test_util.h"
#include "orvex/opencl_loader.h"

namespace {

using gpurt_test::At;
using gpurt_test::kError;
using Names = std::vector<std::string>;

TEST(Loader, LibraryObjectNotCreated)
{
    VXC::OpenCLLoader cl;
    orvex_test::LogCapture log;
    orvex_test::FailNextAllocations(1);
    EXPECT_FALSE(cl.Load());
    orvex_test::StopFailingAllocations();
    EXPECT_EQ(At(log, kError), Names{"failed to create library"});
    EXPECT_EQ(cl.library, nullptr);
}

}  // namespace
