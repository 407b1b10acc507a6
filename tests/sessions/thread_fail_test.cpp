// OrvexInit when the release thread cannot be started. This binary's
// pthread_create (start_spy.h), which the library's std::thread ends up
// calling, counts the attempt and refuses it.
#include <gtest/gtest.h>

#include "core/context_ai.h"
#include "core/session_mgr.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "start_spy.h"

TEST(ReleaseThreadFailure, IsLoggedAndInitStillSucceeds)
{
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    OrvexInitInfo info{&record, nullptr};
    orvex_test::LogCapture capture;
    const orvex_test::StartSpy spy({0});
    EXPECT_EQ(OrvexInit(&info), 0);
    EXPECT_EQ(spy.Starts(), 1);
    bool logged = false;
    for (const auto &r : capture.Records()) {
        logged |= r.level == orvex_test::kLevelError && r.message.find("Loop, ") != std::string::npos &&
                  r.message.find("create release thread failed: ") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(ContextAI::GetInstance()->allocator) << "the context is still set up";

    // Sessions still work; handed back ones wait in the queue, and the
    // manager's teardown does not wait for a thread that never ran.
    Session *s = OrvexGetSession();
    ASSERT_NE(s, nullptr);
    long key = s->GetKey();
    s->Destory();
    EXPECT_EQ(OrvexDestroy(), 0);
    EXPECT_EQ(SessionMgr::GetInstance()->Invalidate(key), 0);
}
