// Loading and unloading the library as a host that opens it at run time
// does: dlopen, OrvexInit, OrvexDestroy, dlclose, many times over in a child
// process. No code of the library may still run once dlclose has unmapped
// it, so the child must end normally (through exit, whose handlers run after
// the last dlclose), and every dlclose must really unload.
// This binary also defines pthread_mutex_unlock: in the slowed rounds every
// unlock on a thread other than the main one sleeps a little after it has
// unlocked, which widens the window in which a thread the library started
// is still on its way out.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fill_raw2x.h"
#include "fresh_process.h"
#include "host_sim/host_sim.h"
#include "orvex/host/frame_records.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/raw2x_param.h"
#include "orvex/host/session.h"

namespace {

using UnlockFn = int (*)(pthread_mutex_t *);
UnlockFn g_realUnlock = nullptr;
std::atomic<bool> g_slowUnlock{false};
pid_t g_mainThread = 0;

UnlockFn RealUnlock()
{
    if (g_realUnlock == nullptr) {
        g_realUnlock = reinterpret_cast<UnlockFn>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
    }
    return g_realUnlock;
}

// Resolved before main, so the first unlock on a thread never has to look it
// up. Code that runs before this constructor (the C++ runtime's own static
// set-up, linked into the program with musl) finds it on its first unlock.
__attribute__((constructor)) void FindRealUnlock()
{
    RealUnlock();
    g_mainThread = getpid();
}

}  // namespace

extern "C" int pthread_mutex_unlock(pthread_mutex_t *mutex)
{
    const int result = RealUnlock()(mutex);
    if (g_slowUnlock.load(std::memory_order_relaxed) && gettid() != g_mainThread) {
        usleep(300);
    }
    return result;
}

namespace {

constexpr int kRounds = 1000;
constexpr int kSlowRounds = 100;

using InitFn = int (*)(OrvexInitInfo *);
using DestroyFn = int (*)();

// One round; returns a nonzero code naming the step that went wrong.
int LoadInitDestroyUnload(nxa_algo_mem_allocator_t *record)
{
    void *lib = dlopen(ORVEX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 10;
    }
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "OrvexInit"));
    auto destroy = reinterpret_cast<DestroyFn>(dlsym(lib, "OrvexDestroy"));
    if (init == nullptr || destroy == nullptr) {
        return 11;
    }
    OrvexInitInfo info{record, nullptr};
    if (init(&info) != 0 || destroy() != 0) {
        return 12;
    }
    if (dlclose(lib) != 0) {
        return 13;
    }
    // Still mapped would mean the round proved nothing about unloading.
    if (dlopen(ORVEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        return 14;
    }
    return 0;
}

void ExpectCleanRoundsInAChild(int rounds, bool slowUnlock)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "musl's dlclose keeps every library mapped: there is no unloading to check";
#endif
    orvex_test::ExpectPassesInFreshProcess([=] {
        g_mainThread = getpid();
        g_slowUnlock = slowUnlock;
        orvex_host::HostSim sim;
        nxa_algo_mem_allocator_t record = sim.Allocator();
        for (int i = 0; i < rounds; ++i) {
            ASSERT_EQ(LoadInitDestroyUnload(&record), 0) << "round " << i;
        }
    });
}

using GetSessionFn = Session *(*)();
using BurstFn = int (*)(int);

// Burst mode left on at unload, with a session not given back: what it
// keeps (the runtime, where a driver is found, and the session's buffers)
// goes with the library. Returns a nonzero code naming the step.
int BurstFramesThenUnload(orvex_host::HostSim &sim, nxa_algo_mem_allocator_t *record)
{
    void *lib = dlopen(ORVEX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        return 20;
    }
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "OrvexInit"));
    auto getSession = reinterpret_cast<GetSessionFn>(dlsym(lib, "OrvexGetSession"));
    auto burst = reinterpret_cast<BurstFn>(dlsym(lib, "OrvexSetBurstMode"));
    if (init == nullptr || getSession == nullptr || burst == nullptr) {
        return 21;
    }
    orvex_test::FillRaw2x object(0x42);
    OrvexInitInfo info{record, &object};
    Session *session = init(&info) == 0 && burst(1) == 0 ? getSession() : nullptr;
    if (session == nullptr) {
        return 22;
    }
    constexpr int kWidth = 64;
    constexpr int kHeight = 32;
    session->SetYuvWidth(kWidth);
    session->SetYuvHeight(kHeight);
    session->SetYuvStride(kWidth);
    std::vector<uint8_t> packed(80 * kHeight, 0x11);  // format 10: 64 samples in 80 bytes a row
    std::vector<uint8_t> yuv(kWidth * kHeight * 3 / 2, 0);
    for (int frame = 0; frame < 2; ++frame) {
        camera::MetaFrame meta{};
        meta.format = 10;
        meta.width = kWidth;
        meta.height = kHeight;
        meta.stride = 80;
        OrvexRunInfo run{packed.data(), nullptr, yuv.data(), nullptr};
        if (session->Process(&meta, &run) != 0 || yuv[0] != 0x42) {
            return 23;
        }
    }
    if (sim.Outstanding().size() != 2) {
        return 24;  // the burst keeps the session's two buffers
    }
    if (dlclose(lib) != 0 || dlopen(ORVEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        return 25;
    }
    return sim.Outstanding().empty() ? 0 : 26;
}

TEST(Unload, BurstModeLeftOnGivesEverythingBackAtUnload)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "musl's dlclose keeps every library mapped: there is no unloading to check";
#endif
    orvex_test::ExpectPassesInFreshProcess([] {
        orvex_host::HostSim sim;
        nxa_algo_mem_allocator_t record = sim.Allocator();
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(BurstFramesThenUnload(sim, &record), 0) << "round " << i;
        }
    });
}

TEST(Unload, InitDestroyAndUnloadManyTimesInAChild)
{
    ExpectCleanRoundsInAChild(kRounds, false);
}

TEST(Unload, InitDestroyAndUnloadWithSlowThreadExits)
{
    ExpectCleanRoundsInAChild(kSlowRounds, true);
}

}  // namespace
