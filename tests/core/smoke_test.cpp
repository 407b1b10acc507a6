/*
 * Walks one library lifetime against a simulated host: init, take a session, allocate and free one
 * array through the host's allocator, hand the session back, destroy.
 */
#include <gtest/gtest.h>
#include "core/orvex_interface.h"
#include "core/session.h"
#include "host_sim/host_sim.h"
#include "utils/common/ostra_malloc.h"
TEST(Smoke, Basic) {
    orvex_host::HostSim sim;
    auto rec = sim.Allocator();
    OrvexInitInfo info{&rec, nullptr};
    EXPECT_EQ(OrvexInit(&info), 0);
    Session *s = OrvexGetSession();
    ASSERT_NE(s, nullptr);
    auto arr = MakeUniqueArr<uint16_t>(10);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(sim.Outstanding().size(), 1u);
    arr.reset();
    EXPECT_TRUE(sim.Outstanding().empty());
    s->Destory();
    OrvexDestroy();
}
