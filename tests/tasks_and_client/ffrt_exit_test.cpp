// Ends of the process: exit with tasks still queued (the runtime finishes
// them when it is unloaded, and each stored function is destroyed once),
// exit from inside a task, and a task the runtime refuses. A binary of its
// own, so that the runtime's workers start only in the forked children.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "task_support.h"

namespace {

using orvex_test::Gate;
using orvex_test::LifeLog;
using orvex_test::Submit;
using orvex_test::TrackedTask;

// Never destroyed: the tasks outlive the program's static objects.
LifeLog *const g_exitLog = new LifeLog;
Gate *const g_exitGate = new Gate;
int g_exitKey = 0;
constexpr int kExitTasks = 40;

void ReportAtExit()
{
    if (g_exitLog->destroys.load() == kExitTasks) {
        std::fprintf(stderr, "runs=%d destroys=%d early=%d\n", g_exitLog->runs.load(), g_exitLog->destroys.load(),
                     g_exitLog->destroyedBeforeRun.load());
    }
}

TEST(FfrtExitTest, TasksPendingAtExitRunAndAreDestroyedOnce)
{
    EXPECT_EXIT(
        {
            g_exitLog->onDestroy = ReportAtExit;
            Submit(TrackedTask(g_exitLog, [] { g_exitGate->Wait(); }), &g_exitKey);
            for (int i = 1; i < kExitTasks; ++i) {
                Submit(TrackedTask(g_exitLog), &g_exitKey);
            }
            // Opened only once exit has begun, so every task is still pending.
            std::atexit([] { g_exitGate->Open(); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "runs=40 destroys=40 early=0");
}

TEST(FfrtExitTest, ExitFromInsideATaskEndsTheProcess)
{
    // The unload shutdown then runs on a worker, which cannot wait for itself.
    EXPECT_EXIT(
        {
            Submit([] { std::exit(3); }, &g_exitKey);
            orvex_test::WaitOn({&g_exitKey});
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(FfrtExitTest, TaskNamingTwoAddressesStopsTheProcess)
{
    // Tasks are ordered on one address; one that names two is refused
    // loudly rather than run out of order on either.
    int a = 0, b = 0;
    const ffrt_dependence_t both[] = {{ffrt_dependence_data, &a}, {ffrt_dependence_data, &b}};
    const ffrt_deps_t onlyA{1, &both[0]};
    const ffrt_deps_t onlyB{1, &both[1]};
    const ffrt_deps_t aAndB{2, both};
    struct Case {
        const char *what;
        const ffrt_deps_t *in, *out;
    };
    const Case cases[] = {
        {"two addresses in one list", &aAndB, nullptr},
        {"one address in each list", &onlyA, &onlyB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                ffrt_submit_base(orvex_test::Wrap([] {}), c.in, c.out, nullptr);
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGABRT), "ffrt stand-in: a task names more than one address");
    }
}

}  // namespace
