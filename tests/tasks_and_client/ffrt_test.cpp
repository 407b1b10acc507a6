// The task runtime stand-in with real threads: ordering per address, tasks on
// different addresses side by side, waits, the life of stored functions and
// shutdown with tasks pending.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ffrt/scheduler.h"
#include "task_support.h"

namespace {

using namespace orvex_test;

TEST(FfrtTest, OneAddressRunsTasksOneAtATimeInSubmissionOrder)
{
    int key = 0;
    constexpr int kSubmitters = 8;
    constexpr int kPerSubmitter = 300;
    std::mutex submitMutex;  // makes the submission order the ticket order
    int nextTicket = 0;
    std::vector<int> ran;  // written only by tasks on `key`
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> submitters;
    for (int s = 0; s < kSubmitters; ++s) {
        submitters.emplace_back([&] {
            for (int i = 0; i < kPerSubmitter; ++i) {
                std::lock_guard<std::mutex> lock(submitMutex);
                const int ticket = nextTicket++;
                Submit(
                    [&, ticket] {
                        overlaps += inside.fetch_add(1) != 0 ? 1 : 0;
                        ran.push_back(ticket);
                        inside.fetch_sub(1);
                    },
                    &key);
            }
        });
    }
    for (auto &t : submitters) {
        t.join();
    }
    WaitOn({&key});
    ASSERT_EQ(ran.size(), static_cast<size_t>(kSubmitters * kPerSubmitter));
    for (size_t i = 0; i < ran.size(); ++i) {
        ASSERT_EQ(ran[i], static_cast<int>(i)) << "tasks on one address ran out of submission order";
    }
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(FfrtTest, TasksOnDifferentAddressesOrOnNoneRunSideBySide)
{
    // Each task waits for the other to have started: they can only both
    // finish if they run at the same time.
    int a = 0, b = 0;
    struct Case {
        const char *what;
        const void *first, *second;
    };
    const Case cases[] = {
        {"two addresses", &a, &b},
        {"no address", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Gate firstStarted, secondStarted, firstDone, secondDone;
        std::atomic<bool> firstSawSecond{false}, secondSawFirst{false};
        Submit(
            [&] {
                firstStarted.Open();
                firstSawSecond = secondStarted.Wait();
                firstDone.Open();
            },
            c.first);
        Submit(
            [&] {
                secondStarted.Open();
                secondSawFirst = firstStarted.Wait();
                secondDone.Open();
            },
            c.second);
        ASSERT_TRUE(firstDone.Wait());
        ASSERT_TRUE(secondDone.Wait());
        EXPECT_TRUE(firstSawSecond.load());
        EXPECT_TRUE(secondSawFirst.load());
    }
}

TEST(FfrtTest, WaitReturnsOnceEveryEarlierTaskOnItsAddressHasFinished)
{
    int key = 0, other = 0, idle = 0;
    Gate gate;
    std::atomic<int> finished{0};
    Submit([&] { EXPECT_TRUE(gate.Wait()); }, &key);
    for (int i = 0; i < 50; ++i) {
        Submit([&] { ++finished; }, &key);
    }
    // Addresses without tasks, or whose tasks do not involve `key`, do not
    // wait for the closed gate.
    WaitOn({&idle});
    Submit([&] { ++finished; }, &other);
    WaitOn({&other});
    EXPECT_EQ(finished.load(), 1);

    int seen = -1;
    std::thread waiter([&] {
        WaitOn({&key});
        seen = finished.load();
    });
    gate.Open();
    waiter.join();
    EXPECT_EQ(seen, 51);
}

TEST(FfrtTest, StoredFunctionIsDestroyedOnceAfterItRan)
{
    int key = 0;
    LifeLog log;
    constexpr int kTasks = 100;
    for (int i = 0; i < kTasks; ++i) {
        Submit(TrackedTask(&log), &key);
    }
    WaitOn({&key});
    // Destroyed before the wait returns, so nothing a task holds outlives it.
    EXPECT_EQ(log.runs.load(), kTasks);
    EXPECT_EQ(log.destroys.load(), kTasks);
    EXPECT_EQ(log.destroyedBeforeRun.load(), 0);
}

TEST(FfrtTest, WaitInsideATaskOnItsOwnAddressReturns)
{
    int key = 0, child = 0;
    Gate laterQueued;
    std::atomic<int> steps{0};
    Submit(
        [&] {
            EXPECT_TRUE(laterQueued.Wait());
            WaitOn({&key});  // pending on it: the task itself and the later one
            ++steps;
            Submit([&] { ++steps; }, &child);
            WaitOn({&child, &key});  // the child on another address runs and is waited for
            EXPECT_EQ(steps.load(), 2);
        },
        &key);
    Submit([&] { ++steps; }, &key);  // submitted after: runs after the first task
    laterQueued.Open();
    WaitOn({&key});
    EXPECT_EQ(steps.load(), 3);
}

TEST(FfrtTest, WaitsInsideTasksDoNotStarveThePool)
{
    // Every worker of the pool ends up in a wait inside a task, for tasks
    // that only become ready after the waits began; the waiting workers run
    // them.
    for (size_t workers : {1, 2}) {
        SCOPED_TRACE(workers);
        ffrt_standin::Scheduler pool(workers);
        int z = 0;
        int keys[4] = {};
        Gate gate;
        std::atomic<int> waited{0};
        auto make = [](std::function<void()> fn) { return Wrap(std::move(fn)); };
        pool.Submit(make([&] { EXPECT_TRUE(gate.Wait()); }), &z);
        pool.Submit(make([] {}), &z);
        for (int &k : keys) {
            pool.Submit(make([&] {
                            pool.Wait({&z});
                            ++waited;
                        }),
                        &k);
        }
        gate.Open();
        for (int &k : keys) {
            pool.Wait({&k});
        }
        EXPECT_EQ(waited.load(), 4);
    }
}

TEST(FfrtTest, WaitsInsideTasksNestOnOneWorker)
{
    // The only worker waits inside a task for a task that waits for a
    // third; each wait also names the waiting task's own address, which
    // must still be recognised once a nested task has run on that worker.
    ffrt_standin::Scheduler pool(1);
    int keys[3] = {};
    Gate allQueued;
    std::vector<int> finished;  // written by tasks that exclude each other
    pool.Submit(Wrap([&] {
                    EXPECT_TRUE(allQueued.Wait());
                    pool.Wait({&keys[1], &keys[0]});
                    pool.Wait({&keys[0]});
                    finished.push_back(0);
                }),
                &keys[0]);
    pool.Submit(Wrap([&] {
                    pool.Wait({&keys[2], &keys[1]});
                    pool.Wait({&keys[1]});
                    finished.push_back(1);
                }),
                &keys[1]);
    pool.Submit(Wrap([&] { finished.push_back(2); }), &keys[2]);
    allQueued.Open();
    pool.Wait({&keys[0], &keys[1], &keys[2]});
    EXPECT_EQ(finished, (std::vector<int>{2, 1, 0}));
}

TEST(FfrtTest, ShutdownRunsAndDestroysEveryPendingTask)
{
    auto pool = std::make_unique<ffrt_standin::Scheduler>(2);
    int a = 0, b = 0, late = 0;
    Gate gate;
    LifeLog log;
    pool->Submit(Wrap(TrackedTask(&log, [&] { EXPECT_TRUE(gate.Wait()); })), &a);
    for (int i = 0; i < 20; ++i) {
        pool->Submit(Wrap(TrackedTask(&log)), i % 2 == 0 ? &a : &b);
    }
    // A task that submits more work while the pool drains.
    pool->Submit(Wrap(TrackedTask(&log, [&] { pool->Submit(Wrap(TrackedTask(&log)), &late); })), &a);
    std::thread closer([&] { pool->Shutdown(); });
    while (!pool->ShuttingDown()) {
        std::this_thread::yield();
    }
    gate.Open();
    closer.join();
    EXPECT_EQ(log.runs.load(), 23);
    EXPECT_EQ(log.destroys.load(), 23);
    EXPECT_EQ(log.destroyedBeforeRun.load(), 0);

    // Once shut down, a task runs at once on the caller's thread.
    std::thread::id ranOn;
    pool->Submit(Wrap(TrackedTask(&log, [&] { ranOn = std::this_thread::get_id(); })), &a);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(log.destroys.load(), 24);
    pool->Wait({&a});
}

}  // namespace
