// What a camera host that races its own threads against the library may do
// and still find the library sound, on PoCL with the OpenCL object: a
// session given back while its own frame runs, an output stride changed
// while a burst frame runs, a free callback on the release thread that calls
// back into the library, and burst mode turned off from another thread while
// a frame ends. Each test runs in a process of its own, since most of them
// end the library's release machinery for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "burst_frames.h"
#include "eventually.h"
#include "fresh_process.h"
#include "orvex/util/ostra_malloc.h"
#include "watchdog.h"

namespace {

using orvex_test::Eventually;
using orvex_test::ExpectPassesInFreshProcess;
using orvex_test::FrameOutcome;
using orvex_test::RecordingRaw2x;

constexpr uint32_t kPoolBytes = 8u << 20;

// The library brought up as the host of these tests brings it up.
struct Host {
    Host()
    {
        sim.UsePool(kPoolBytes);
        record = sim.Allocator();
        Init();
    }
    void Init()
    {
        OrvexInitInfo info{&record, &object};
        ASSERT_EQ(OrvexInit(&info), 0);
    }
    FrameOutcome Frame(Session *session, int width, int height, unsigned seed)
    {
        return orvex_test::RunFrame(sim, object, session, width, height, seed);
    }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record{};
    RecordingRaw2x object;
};

// A hang ends the child, also one at its exit (a release thread that never
// ends keeps the library's teardown waiting): the watchdog lives until the
// process ends.
orvex_test::Watchdog *g_exitWatchdog = nullptr;

void WatchUntilExit(int seconds, const char *what)
{
    g_exitWatchdog = new orvex_test::Watchdog(std::chrono::seconds(seconds), what);
}

// A session whose destruction the test can see: its holder owns a driver
// buffer of its own, which the destructor gives back.
Session *MarkedSession()
{
    Session *session = OrvexGetSession();
    EXPECT_NE(session, nullptr);
    *session->GetMRawProcessOutParams() = MakeUniqueArr<uint16_t>(64);
    EXPECT_NE(*session->GetMRawProcessOutParams(), nullptr);
    return session;
}

// The host's stream stop races its frame thread: another thread gives the
// session back while that session's frame is inside the raw2x call, and the
// release thread has taken it out of the registry before the call returns.
// The frame finishes with its image, nothing of the session is kept after
// it, and every buffer goes back, burst mode on or off.
TEST(HostileHost, SessionGivenBackWhileItsOwnFrameRunsLivesUntilTheFrameEnds)
{
    for (bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "burst" : "per-frame");
        ExpectPassesInFreshProcess([burst] {
            WatchUntilExit(120, "sessions given back during their frames");
            Host host;
            Session *reference = OrvexGetSession();
            const FrameOutcome want = host.Frame(reference, 96, 64, 3);
            ASSERT_EQ(want.status, 0);
            reference->Destory();
            ASSERT_TRUE(Eventually([&] { return host.sim.Outstanding().empty(); }));
            ASSERT_EQ(OrvexSetBurstMode(burst ? 1 : 0), 0);
            for (int round = 0; round < 5; ++round) {
                SCOPED_TRACE(round);
                Session *session = OrvexGetSession();
                ASSERT_NE(session, nullptr);
                if (burst) {
                    ASSERT_EQ(host.Frame(session, 96, 64, 3).status, 0);  // buffers kept for the session
                }
                // Queued after the session: once it is gone, so is the session's entry.
                Session *marker = MarkedSession();
                bool armed = true;
                bool releasedDuringCall = false;
                host.object.after = [&](Raw2xParam &) {
                    if (!armed) {
                        return;
                    }
                    armed = false;
                    const size_t before = host.sim.Outstanding().size();
                    std::thread stop([&] {
                        session->Destory();
                        marker->Destory();
                    });
                    stop.join();
                    releasedDuringCall = Eventually([&] { return host.sim.Outstanding().size() == before - 1; });
                };
                const FrameOutcome got = host.Frame(session, 96, 64, 3);
                host.object.after = nullptr;
                ASSERT_TRUE(releasedDuringCall) << "the release thread did not take the session";
                EXPECT_EQ(got.status, 0);
                EXPECT_TRUE(got.image == want.image);
                // Destroyed at the frame's end: nothing is kept for it.
                EXPECT_TRUE(host.sim.Outstanding().empty()) << host.sim.Outstanding().size() << " buffers kept";
            }
            ASSERT_EQ(OrvexSetBurstMode(0), 0);
            EXPECT_EQ(GetOpenCL(), nullptr);
            OrvexDestroy();
        });
    }
}

// The raw2x object (the host) changes the session's stride while a burst
// frame runs. The frame's buffers are kept under the geometry they were made
// for, so the next frame, at the new stride, gets an output buffer with
// room for all it announces.
TEST(HostileHost, StrideChangedDuringABurstFrameNeverAnnouncesMoreThanTheBufferHolds)
{
    ExpectPassesInFreshProcess([] {
        Host host;
        Session *session = OrvexGetSession();
        ASSERT_NE(session, nullptr);
        ASSERT_EQ(OrvexSetBurstMode(1), 0);
        std::vector<std::string> tooSmall;
        host.object.after = [&](Raw2xParam &p) {
            const auto out = host.sim.Find(p.outStreamInfo.virtAddr);
            if (!out || out->size < p.outStreamInfo.size) {
                tooSmall.push_back("stride " + std::to_string(p.outStreamInfo.stride) + ": " +
                                   std::to_string(p.outStreamInfo.size) + " bytes announced, " +
                                   std::to_string(out ? out->size : 0) + " in the buffer");
            }
        };
        ASSERT_EQ(host.Frame(session, 96, 64, 4).status, 0);
        const auto widen = host.object.after;
        host.object.after = [&](Raw2xParam &p) {
            widen(p);
            session->SetYuvStride(384);
        };
        // RunFrame sets the stride back to 96 first; the call widens it.
        ASSERT_EQ(host.Frame(session, 96, 64, 4).status, 0);
        host.object.after = widen;
        orvex_test::HostFrame frame(96, 64, orvex_test::kFormatRaw10, 4);
        orvex_test::SetGeometry(*session, 96, 64, 384);
        EXPECT_EQ(session->Process(&frame.meta, &frame.run), 0);
        EXPECT_TRUE(tooSmall.empty()) << tooSmall.front();
        session->Destory();
        ASSERT_EQ(OrvexSetBurstMode(0), 0);
        OrvexDestroy();
    });
}

// The host's free callback, on the release thread, as a session given back
// frees its kept buffers, calls back into the library. The call returns, the
// teardown it asks for happens once the registry is free, and the other
// session's frames go on.
TEST(HostileHost, FreeCallbackOnTheReleaseThreadThatCallsBackNeverHangs)
{
    const struct {
        const char *name;
        void (*call)(Host &);
    } cases[] = {
        {"OrvexSetBurstMode(0)", [](Host &) { OrvexSetBurstMode(0); }},
        {"OrvexDestroy()", [](Host &) { OrvexDestroy(); }},
        {"OrvexInit()", [](Host &host) { host.Init(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPassesInFreshProcess([&c] {
            WatchUntilExit(120, c.name);
            static Host *s_host = nullptr;
            static void (*s_call)(Host &) = nullptr;
            static decltype(nxa_algo_mem_allocator_t::driver_mem_free) s_free = nullptr;
            static std::thread::id s_main;
            static std::atomic<int> s_calls{0};
            Host host;
            s_host = &host;
            s_call = c.call;
            s_free = host.record.driver_mem_free;
            s_main = std::this_thread::get_id();
            host.record.driver_mem_free = [](void *addr, const char *owner, void *arg) {
                const int result = s_free(addr, owner, arg);
                if (std::this_thread::get_id() != s_main && s_calls.fetch_add(1) == 0) {
                    s_call(*s_host);
                }
                return result;
            };
            host.Init();
            Session *first = OrvexGetSession();
            Session *second = OrvexGetSession();
            ASSERT_EQ(OrvexSetBurstMode(1), 0);
            const FrameOutcome want = host.Frame(second, 64, 32, 6);
            ASSERT_EQ(want.status, 0);
            ASSERT_EQ(host.Frame(first, 64, 32, 6).status, 0);
            ASSERT_EQ(host.sim.Outstanding().size(), 4u);

            first->Destory();
            // The teardown asked for from the callback: everything kept goes.
            ASSERT_TRUE(Eventually([&] { return host.sim.Outstanding().empty() && GetOpenCL() == nullptr; }))
                << host.sim.Outstanding().size() << " buffers kept";
            EXPECT_GE(s_calls.load(), 1);
            const FrameOutcome got = host.Frame(second, 64, 32, 6);
            EXPECT_EQ(got.status, 0);
            EXPECT_TRUE(got.image == want.image);
            second->Destory();
            OrvexSetBurstMode(0);
            OrvexDestroy();
        });
    }
}

// Burst mode turned off, or OrvexDestroy, from another thread at any moment
// as a frame ends, with the frame's kernel queued: once both have returned,
// nothing is kept, on every interleaving. The request is fired at delays
// swept across the whole end of the frame, from the raw2x call's return to
// a while after the frame has returned (the end's length measured first).
// The asking thread spins rather than sleeps, so that the delays are exact.
TEST(HostileHost, TeardownAskedForAsAFrameEndsIsNeverLost)
{
    using Clock = std::chrono::steady_clock;
    const struct {
        const char *name;
        void (*ask)();
    } cases[] = {
        {"OrvexSetBurstMode(0)", [] { OrvexSetBurstMode(0); }},
        {"OrvexDestroy()", [] { OrvexDestroy(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPassesInFreshProcess([&c] {
            WatchUntilExit(300, c.name);
            Host host;
            Session *session = OrvexGetSession();
            ASSERT_NE(session, nullptr);
            std::atomic<int64_t> callReturned{0};  // when, in ns of Clock; 0: not yet
            host.object.after = [&](Raw2xParam &) { callReturned.store(Clock::now().time_since_epoch().count()); };
            const auto burstFrame = [&] {
                ASSERT_EQ(OrvexSetBurstMode(1), 0);
                ASSERT_EQ(host.Frame(session, 320, 240, 7).status, 0);  // the runtime and buffers kept
            };
            // How long a kept frame's end takes, from the call's return on.
            int64_t endNs = 0;
            for (int i = 0; i < 10; ++i) {
                burstFrame();
                callReturned.store(0);
                ASSERT_EQ(host.Frame(session, 320, 240, 7).status, 0);
                endNs = std::max<int64_t>(endNs, Clock::now().time_since_epoch().count() - callReturned.load());
            }
            constexpr int kRounds = 400;
            int kept = 0;
            for (int round = 0; round < kRounds; ++round) {
                burstFrame();
                callReturned.store(0);
                const int64_t delay = endNs * 3 / 2 * (round % 100) / 100;
                std::thread asker([&] {
                    while (callReturned.load() == 0) {
                    }
                    const int64_t at = callReturned.load() + delay;
                    while (Clock::now().time_since_epoch().count() < at) {
                    }
                    c.ask();
                });
                const FrameOutcome got = host.Frame(session, 320, 240, 7);
                asker.join();
                EXPECT_EQ(got.status, 0);
                if (GetOpenCL() != nullptr || !host.sim.Outstanding().empty()) {
                    ++kept;
                    OrvexSetBurstMode(0);  // for the next round
                }
            }
            EXPECT_EQ(kept, 0) << "rounds whose teardown was lost, of " << kRounds << " (frame end " << endNs / 1000
                               << " us)";
            OrvexSetBurstMode(0);
            session->Destory();
            OrvexDestroy();
        });
    }
}

}  // namespace
