// Any allocation made by an entry point may fail. This binary replaces the
// allocation functions and fails the n-th one, for every n until the call
// makes fewer than n: no exception may leave the entry point, and the
// result is either whole or a plain failure.
#include <gtest/gtest.h>

#include "core/context_ai.h"
#include "core/session_mgr.h"
#include "failing_new.h"
#include "host_sim/host_sim.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"

namespace {

constexpr int kMaxAllocations = 1000;

// Runs `call` with its n-th allocation failing, for n = 1, 2, ... until the
// call no longer reaches the n-th one; `check` gets whether one failed.
template <typename Call, typename Check>
void OverEveryFailingAllocation(Call call, Check check)
{
    bool finished = false;
    int n = 1;
    for (; n < kMaxAllocations && !finished; ++n) {
        bool threw = false;
        orvex_test::FailNthAllocation(n);
        try {
            call();
        } catch (...) {
            threw = true;
        }
        finished = orvex_test::AllocationsSinceArmed() < n;
        orvex_test::StopFailingAllocations();
        ASSERT_FALSE(threw) << "an exception left the call at allocation " << n;
        check(!finished);
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(n, 2) << "the call allocates";
}

TEST(EntryPointAllocFailure, GetSessionGivesARegisteredSessionOrNull)
{
    Session *session = nullptr;
    OverEveryFailingAllocation([&] { session = OrvexGetSession(); },
                               [&](bool failed) {
                                   if (session != nullptr) {
                                       long key = session->GetKey();
                                       EXPECT_EQ(SessionMgr::GetInstance()->Invalidate(key), 0)
                                           << "a session handed out is owned by the registry";
                                   } else {
                                       EXPECT_TRUE(failed) << "null without a failed allocation";
                                   }
                               });
    EXPECT_NE(session, nullptr) << "the last call, without a failure, gives a session";
}

TEST(EntryPointAllocFailure, InitReturnsZeroAndKeepsAWholeRecord)
{
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    OrvexInitInfo info{&record, nullptr};
    int result = -1;
    OverEveryFailingAllocation([&] { result = OrvexInit(&info); },
                               [&](bool) {
                                   EXPECT_EQ(result, 0);
                                   auto held = ContextAI::GetInstance()->Allocator();
                                   if (held) {
                                       EXPECT_EQ(held->driver_mem_malloc, record.driver_mem_malloc);
                                       EXPECT_EQ(held->get_ibuf, record.get_ibuf);
                                   }
                               });
    ASSERT_TRUE(ContextAI::GetInstance()->Allocator());
    EXPECT_EQ(OrvexDestroy(), 0);
}

}  // namespace
