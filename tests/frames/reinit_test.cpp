// The host initialises again on one thread while frames run on another.
// Frames read the context's allocator record and raw2x object; under
// ThreadSanitizer this shows any read that is not synchronised with the
// replacement. The runtime here finds no driver, so the frames stay on the
// CPU object.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frame_fixture.h"
#include "host_session.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"

namespace {

TEST(Raw2YuvReinit, FramesWhileTheHostInitialisesAgain)
{
    orvex_host::HostSim sim;
    orvex_test::ScriptedRaw2x object{&sim};
    nxa_algo_mem_allocator_t first = sim.Allocator();
    nxa_algo_mem_allocator_t second = sim.Allocator();
    OrvexInitInfo infos[2] = {{&first, &object}, {&second, &object}};
    ASSERT_EQ(OrvexInit(&infos[0]), 0);

    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; !done.load(); ++i) {
            OrvexInit(&infos[i % 2]);
            std::this_thread::yield();
        }
    });
    constexpr int kFrames = 20;
    int failed = 0;
    for (int i = 0; i < kFrames; ++i) {
        orvex_test::HostFrame frame(16, 8);
        Session session{[](long &) {}};
        orvex_test::SetGeometry(session, 16, 8, 16);
        failed += session.Process(&frame.meta, &frame.run) == 0 ? 0 : 1;
    }
    done = true;
    host.join();

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(object.calls, kFrames);
    EXPECT_TRUE(sim.Outstanding().empty()) << "every buffer went back to the host";
    OrvexDestroy();
}

}  // namespace
