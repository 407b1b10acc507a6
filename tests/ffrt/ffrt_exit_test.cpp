// Exit with tasks still queued: the runtime finishes them when it is
// unloaded, and each stored function is destroyed once. A binary of its own,
// so that the runtime's workers start only in the forked child.
#include <gtest/gtest.h>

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
            Submit(TrackedTask(g_exitLog, [] { g_exitGate->Wait(); }), {&g_exitKey});
            for (int i = 1; i < kExitTasks; ++i) {
                Submit(TrackedTask(g_exitLog), {&g_exitKey});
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
            Submit([] { std::exit(3); }, {&g_exitKey});
            orvex_test::WaitOn({&g_exitKey});
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
