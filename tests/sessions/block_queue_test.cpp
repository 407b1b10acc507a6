// The bounded blocking queue with real producer and consumer threads.
#include "utils/common/block_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "log_capture.h"

namespace {

// Long enough for a thread that is not blocked to get past its call; only
// ever used to show that something did NOT happen.
void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(BlockQueueTest, FifoAndAStoppedQueueStillHandsOutWhatItHolds)
{
    BlockQueue<long> q(10);
    for (long v = 1; v <= 5; ++v) {
        q.Push(v);
    }
    q.Stop();
    long dropped = 99;
    q.Push(dropped);
    for (long want = 1; want <= 5; ++want) {
        long got = 0;
        ASSERT_TRUE(q.Pop(got));
        EXPECT_EQ(got, want);
    }
    long untouched = -7;
    EXPECT_FALSE(q.Pop(untouched));
    EXPECT_EQ(untouched, -7);
}

TEST(BlockQueueTest, ProducerWaitsWhileFullUntilAPop)
{
    BlockQueue<long> q(2);
    long a = 1, b = 2, c = 3;
    q.Push(a);
    q.Push(b);
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        q.Push(c);
        pushed = true;
    });
    Settle();
    EXPECT_FALSE(pushed.load());
    long got = 0;
    ASSERT_TRUE(q.Pop(got));
    EXPECT_EQ(got, 1);
    producer.join();
    EXPECT_TRUE(pushed.load());
    for (long want : {2L, 3L}) {
        ASSERT_TRUE(q.Pop(got));
        EXPECT_EQ(got, want);
    }
}

TEST(BlockQueueTest, StopWakesWaitingProducersAndConsumers)
{
    BlockQueue<long> empty(1);
    BlockQueue<long> full(1);
    long one = 1, two = 2;
    full.Push(one);
    std::atomic<int> woken{0};
    bool popResult = true;
    std::thread consumer([&] {
        long v = 0;
        popResult = empty.Pop(v);
        ++woken;
    });
    std::thread producer([&] {
        full.Push(two);
        ++woken;
    });
    Settle();
    EXPECT_EQ(woken.load(), 0);
    empty.Stop();
    full.Stop();
    consumer.join();
    producer.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(popResult);
    long v = 0;
    ASSERT_TRUE(full.Pop(v));
    EXPECT_EQ(v, 1) << "the blocked value was dropped, the queued one kept";
    EXPECT_FALSE(full.Pop(v));
}

TEST(BlockQueueTest, ManyProducersAndConsumersLoseNothing)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr long kEach = 2000;
    BlockQueue<long> q(10);
    std::vector<std::thread> threads;
    std::vector<std::vector<long>> seen(kConsumers);
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&q, p] {
            for (long i = 0; i < kEach; ++i) {
                long v = p * kEach + i;
                q.Push(v);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&q, &seen, c] {
            long v;
            while (q.Pop(v)) {
                seen[c].push_back(v);
                if (v == -1) {
                    break;
                }
            }
        });
    }
    for (int p = 0; p < kProducers; ++p) {
        threads[p].join();
    }
    q.Stop();
    for (int c = 0; c < kConsumers; ++c) {
        threads[kProducers + c].join();
    }
    std::vector<int> count(kProducers * kEach, 0);
    for (const auto &s : seen) {
        long last[kProducers];
        std::fill(std::begin(last), std::end(last), -1);
        for (long v : s) {
            ++count[v];
            const int producer = static_cast<int>(v / kEach);
            EXPECT_GT(v, last[producer]) << "one producer's values keep their order";
            last[producer] = v;
        }
    }
    for (size_t i = 0; i < count.size(); ++i) {
        EXPECT_EQ(count[i], 1) << i;
    }
}

TEST(BlockQueueTest, DestructorClearsAndLogs)
{
    orvex_test::LogCapture capture;
    {
        BlockQueue<long> q(10);
        long v = 5;
        q.Push(v);
        q.Push(v);
    }
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, orvex_test::kLevelInfo);
    const std::string &m = records[0].message;
    const std::string text = ", BlockQueue destoryed, queue size is 0";
    ASSERT_GT(m.size(), text.size());
    EXPECT_EQ(m.substr(m.size() - text.size()), text);
    EXPECT_EQ(m.rfind("block_queue.h, ~BlockQueue, ", 0), 0u);
}

}  // namespace
