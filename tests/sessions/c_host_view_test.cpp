// Runs the C host, then lets the library allocate through the allocator
// record the C host declared, to show both sides agree on its layout.
#include <gtest/gtest.h>

#include <cstring>

#include "c_host_view.h"
#include "orvex/util/ostra_malloc.h"

TEST(CHostView, EntryPointsSlotsAndRecordsAsACHostSeesThem)
{
    char why[256] = "";
    ASSERT_EQ(CHostRunSessions(why, sizeof why), 0) << why;

    char *p = static_cast<char *>(MallocAlign(100));
    ASSERT_NE(p, nullptr);
    CHostStats stats = CHostGetStats();
    EXPECT_EQ(stats.mallocs, 1);
    EXPECT_EQ(stats.lastSize, 100u);
    EXPECT_EQ(stats.lastAttr0, 0u);
    EXPECT_EQ(stats.lastAttr1, 1u);
    EXPECT_STREQ(stats.lastMallocOwner, "ORVEX_ALGO");

    void *handle = CHostHandleOf(p);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(static_cast<void *>(getIBufByAddr(p + 99)), handle);
    EXPECT_EQ(getIBufByAddr(p + 100), nullptr);
    EXPECT_EQ(GetMemShift(p + 42), 42);

    FreeAlign(p + 10);
    stats = CHostGetStats();
    EXPECT_EQ(stats.frees, 1);
    EXPECT_EQ(stats.lastFreeAddr, p);
    EXPECT_EQ(stats.lastFreeArg, nullptr);
    EXPECT_STREQ(stats.lastFreeOwner, "ORVEX_ALGO");
    EXPECT_EQ(CHostHandleOf(p), nullptr);
}
