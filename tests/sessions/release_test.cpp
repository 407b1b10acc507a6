// Sessions through the entry points: creation, hand-back, the release
// thread and shutdown. Every test runs in a process of its own, also when
// the whole binary runs at once.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "core/context_ai.h"
#include "core/session_mgr.h"
#include "eventually.h"
#include "fresh_process.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"
#include "orvex_proto/meta_session.h"
#include "thread_log.h"

namespace {

using orvex_test::Eventually;
using orvex_test::ExpectPassesInFreshProcess;
using orvex_test::KeyText;
using orvex_test::ThreadLog;
using orvex_test::ThreadRecord;

const int kInfo = orvex_test::kLevelInfo;
const int kWarn = orvex_test::kLevelWarn;

std::string Removed(long key)
{
    return "session " + KeyText(key) + " notify ready remove";
}

std::string ReadyToRemove(long key)
{
    return "get session " + KeyText(key) + " ready to remove";
}

long NowMs()
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Threads of this process, as the kernel lists them.
size_t ThreadCount()
{
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    size_t count = 0;
    while (const dirent *entry = readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

// The host's free callback followed by a step of the test's own: a host
// may do more in its callbacks than give memory back. The record carries no
// context, hence the globals.
int (*g_hostFree)(void *, const char *, void *) = nullptr;
std::function<void()> g_afterFree;

int FreeThenHostStep(void *addr, const char *owner, void *arg)
{
    const int result = g_hostFree(addr, owner, arg);
    if (g_afterFree) {
        g_afterFree();
    }
    return result;
}

class ReleaseTest : public ::testing::Test {
protected:
    void Init()
    {
        OrvexInitInfo info{&record, nullptr};
        ASSERT_EQ(OrvexInit(&info), 0);
    }
    // Init with a record whose free callback runs g_afterFree.
    void InitWithHostStep()
    {
        g_hostFree = record.driver_mem_free;
        record.driver_mem_free = &FreeThenHostStep;
        Init();
    }
    // A session that owns a RAW buffer, so destroying it calls the host.
    Session *SessionWithBuffer()
    {
        Session *s = OrvexGetSession();
        if (s != nullptr) {
            *s->GetMRawProcessOutParams() = MakeUniqueArr<uint16_t>(64);
        }
        return s;
    }
    size_t Count(const std::string &text) const { return log.WithText(text).size(); }
    ThreadLog log;
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
};

TEST_F(ReleaseTest, HandedBackSessionIsDestroyedOnTheReleaseThread)
{
    ExpectPassesInFreshProcess([&] {
        Init();
        const long live = orvex::MetaSession::LiveCount();
        Session *s = OrvexGetSession();
        ASSERT_NE(s, nullptr);
        const long key = s->GetKey();
        EXPECT_EQ(orvex::MetaSession::LiveCount(), live + 1);
        EXPECT_EQ(log.WithText("create session " + KeyText(key)).size(), 1u);

        s->Destory();
        // The message comes first in the destructor; the members go right after.
        ASSERT_TRUE(Eventually([&] { return orvex::MetaSession::LiveCount() == live; }));
        const auto removed = log.WithText(Removed(key));
        const auto ready = log.WithText(ReadyToRemove(key));
        ASSERT_EQ(removed.size(), 1u);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_NE(removed[0].thread, std::this_thread::get_id());
        EXPECT_EQ(removed[0].thread, ready[0].thread);
        EXPECT_EQ(removed[0].level, kInfo);
        EXPECT_EQ(removed[0].function, "~Session");
        EXPECT_EQ(ready[0].function, "Invalidate");
        EXPECT_EQ(OrvexDestroy(), 0);
    });
}

TEST_F(ReleaseTest, SecondReleaseOfAKeyIsInvalid)
{
    ExpectPassesInFreshProcess([&] {
        Init();
        const long live = orvex::MetaSession::LiveCount();
        Session *s = OrvexGetSession();
        long key = s->GetKey();
        s->Destory();
        SessionMgr::GetInstance()->ReadyDestory(key);
        // A session handed back after both requests: once it is gone, the
        // release thread has served the two before it.
        OrvexGetSession()->Destory();
        ASSERT_TRUE(Eventually([&] { return orvex::MetaSession::LiveCount() == live; }));
        EXPECT_EQ(log.WithText(Removed(key)).size(), 1u);
        EXPECT_EQ(log.WithText(ReadyToRemove(key)).size(), 2u);
        const auto invalid = log.WithText("session is invalid");
        EXPECT_EQ(invalid[0].level, kWarn);
        EXPECT_EQ(invalid[0].function, "Invalidate");
        EXPECT_NE(invalid[0].thread, std::this_thread::get_id());
        EXPECT_EQ(OrvexDestroy(), 0);
    });
}

TEST_F(ReleaseTest, InvalidateErasesOnceAndRefusesUnknownKeys)
{
    ExpectPassesInFreshProcess([&] {
        Session *s = OrvexGetSession();
        long key = s->GetKey();
        long never = key + 1000000;
        struct Case {
            long *key;
            int result;
            size_t invalidMessages;
        } cases[] = {{&key, 0, 0}, {&key, -1, 1}, {&never, -1, 2}};
        for (const auto &c : cases) {
            EXPECT_EQ(SessionMgr::GetInstance()->Invalidate(*c.key), c.result);
            EXPECT_EQ(log.WithText("session is invalid").size(), c.invalidMessages);
        }
        EXPECT_EQ(log.WithText(Removed(key)).size(), 1u);
        EXPECT_EQ(log.WithText(Removed(key))[0].thread, std::this_thread::get_id());
    });
}

TEST_F(ReleaseTest, WithoutReleaseThreadTheEleventhReleaseBlocksUntilDestroy)
{
    ExpectPassesInFreshProcess([&] {
        std::vector<Session *> sessions;
        for (int i = 0; i < 11; ++i) {
            sessions.push_back(OrvexGetSession());
        }
        std::atomic<int> returned{0};
        std::thread host([&] {
            for (Session *s : sessions) {
                s->Destory();
                ++returned;
            }
        });
        while (returned.load() < 10) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(returned.load(), 10) << "the eleventh release must wait for room in the queue";
        EXPECT_EQ(OrvexDestroy(), 0);
        host.join();
        EXPECT_EQ(returned.load(), 11);
        for (Session *s : sessions) {
            EXPECT_TRUE(log.WithText(Removed(s->GetKey())).empty()) << "nobody released it";
        }
    });
}

TEST_F(ReleaseTest, DestroyRightAfterInitEndsTheReleaseThread)
{
    ExpectPassesInFreshProcess([&] {
        Init();
        EXPECT_EQ(OrvexDestroy(), 0);  // returns once the release thread has ended
        const auto ended = log.WithText("Session managent Loop destoryed");
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].function, "operator()");
        EXPECT_EQ(ended[0].file, "session_mgr.cpp");
        EXPECT_NE(ended[0].thread, std::this_thread::get_id());
        for (const auto &r : log.Records()) {
            EXPECT_EQ(r.text.find("ready to remove"), std::string::npos) << r.text;
        }
        ContextAI *ctx = ContextAI::GetInstance()->GetContext();
        ASSERT_TRUE(ctx->allocator);
        EXPECT_EQ(ctx->allocator->driver_mem_malloc, record.driver_mem_malloc);
    });
}

TEST_F(ReleaseTest, AfterDestroySessionsStillComeButStayRegistered)
{
    ExpectPassesInFreshProcess([&] {
        EXPECT_EQ(OrvexDestroy(), 0);
        Init();  // the new release thread has ended when it returns
        Session *s = OrvexGetSession();
        ASSERT_NE(s, nullptr);
        long key = s->GetKey();
        s->Destory();  // dropped: nothing serves the queue any more
        EXPECT_TRUE(log.WithText(ReadyToRemove(key)).empty());
        EXPECT_EQ(SessionMgr::GetInstance()->Invalidate(key), 0) << "still registered";
    });
}

TEST_F(ReleaseTest, SessionsInOneMillisecondGetUniqueOwnedKeys)
{
    ExpectPassesInFreshProcess([&] {
        const long before = NowMs();
        std::vector<long> keys;
        for (int i = 0; i < 200; ++i) {
            keys.push_back(OrvexGetSession()->GetKey());
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_GE(keys[i], before);
            if (i > 0) {
                EXPECT_GT(keys[i], keys[i - 1]);
            }
            EXPECT_EQ(SessionMgr::GetInstance()->Invalidate(keys[i]), 0) << "the registry owns every session";
        }
        EXPECT_TRUE(log.WithText("session is invalid").empty());
    });
}

TEST_F(ReleaseTest, KeysAreCreationMilliseconds)
{
    ExpectPassesInFreshProcess([&] {
        for (int i = 0; i < 2; ++i) {
            const long start = NowMs();
            while (NowMs() == start) {
                std::this_thread::yield();
            }
            const long before = NowMs();
            const long key = OrvexGetSession()->GetKey();
            const long after = NowMs();
            EXPECT_GE(key, before);
            EXPECT_LE(key, after);
        }
    });
}

TEST_F(ReleaseTest, ManyHostThreadsCreateAndHandBack)
{
    ExpectPassesInFreshProcess([&] {
        Init();
        constexpr int kThreads = 8;
        constexpr int kPerThread = 1000;
        const long live = orvex::MetaSession::LiveCount();
        std::vector<std::vector<long>> keys(kThreads);
        std::vector<std::thread> hosts;
        for (int t = 0; t < kThreads; ++t) {
            hosts.emplace_back([&keys, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    Session *s = OrvexGetSession();
                    s->SetCameraId(t);
                    keys[t].push_back(s->GetKey());
                    s->Destory();
                }
            });
        }
        for (auto &h : hosts) {
            h.join();
        }
        std::set<long> unique;
        for (const auto &k : keys) {
            unique.insert(k.begin(), k.end());
        }
        EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kPerThread));
        // The last session gone means the last destructor message is logged.
        ASSERT_TRUE(Eventually([&] { return orvex::MetaSession::LiveCount() == live; }));
        std::map<std::string, size_t> removed;
        for (const auto &r : log.Records()) {
            removed[r.text] += r.function == "~Session";
        }
        for (long key : unique) {
            EXPECT_EQ(removed[Removed(key)], 1u) << key;
        }
        EXPECT_TRUE(log.WithText("session is invalid").empty());
        EXPECT_EQ(orvex::MetaSession::LiveCount(), live);
        EXPECT_EQ(OrvexDestroy(), 0);
    });
}

TEST_F(ReleaseTest, InitWithoutAllocatorChangesNothing)
{
    ExpectPassesInFreshProcess([&] {
        OrvexInitInfo noAllocator{nullptr, &record};
        struct Case {
            OrvexInitInfo *info;
        } cases[] = {{nullptr}, {&noAllocator}};
        for (const auto &c : cases) {
            EXPECT_EQ(OrvexInit(c.info), 0);
        }
        const auto errors = log.Records();
        size_t refused = 0;
        for (const auto &r : errors) {
            refused += r.level == orvex_test::kLevelError && r.function == "InitContext";
        }
        EXPECT_EQ(refused, 2u);
        ContextAI *ctx = ContextAI::GetInstance()->GetContext();
        EXPECT_FALSE(ctx->allocator);
        EXPECT_EQ(ctx->raw2x, nullptr);
        EXPECT_EQ(OrvexDestroy(), 0);
        EXPECT_TRUE(log.WithText("Session managent Loop destoryed").empty()) << "no release thread was started";

        int raw2x = 0;
        OrvexInitInfo valid{&record, &raw2x};
        EXPECT_EQ(OrvexInit(&valid), 0);
        EXPECT_EQ(ctx->raw2x, &raw2x);
        ASSERT_TRUE(ctx->allocator);
        EXPECT_EQ(ctx->allocator->get_ibuf, record.get_ibuf);
    });
}

// A destroyed session gives its RAW buffer back on the release thread, which
// reads the context's allocator record, while the host initialises again
// and replaces that record. Run under ThreadSanitizer this shows any
// unsynchronised access to the record.
TEST_F(ReleaseTest, InitAgainWhileAReleasedSessionFreesItsBuffer)
{
    ExpectPassesInFreshProcess([&] {
        Init();
        constexpr int kRounds = 20;
        const long live = orvex::MetaSession::LiveCount();
        for (int i = 0; i < kRounds; ++i) {
            Session *s = OrvexGetSession();
            ASSERT_NE(s, nullptr);
            *s->GetMRawProcessOutParams() = MakeUniqueArr<uint16_t>(64);
            ASSERT_TRUE(*s->GetMRawProcessOutParams());
            s->Destory();
            Init();
        }
        ASSERT_TRUE(Eventually([&] { return orvex::MetaSession::LiveCount() == live; }));
        EXPECT_TRUE(sim.Outstanding().empty()) << "every buffer went back to the host";
        EXPECT_EQ(OrvexDestroy(), 0);
    });
}

TEST_F(ReleaseTest, RepeatedInitsKeepOneReleaseThreadThatReleasesInOrder)
{
    ExpectPassesInFreshProcess([&] {
        // Counted after the first start: a sanitizer's runtime may start a
        // thread of its own along with the first one.
        Init();
        const size_t withOne = ThreadCount();
        ASSERT_GT(withOne, 1u);
        for (int i = 0; i < 49; ++i) {
            Init();
        }
        EXPECT_EQ(ThreadCount(), withOne) << "one release thread however often OrvexInit runs";

        // More than the queue holds, handed back in an order unlike creation.
        const long live = orvex::MetaSession::LiveCount();
        std::vector<Session *> sessions;
        for (int i = 0; i < 25; ++i) {
            sessions.push_back(OrvexGetSession());
            ASSERT_NE(sessions.back(), nullptr);
        }
        std::vector<std::string> handedBack;
        for (size_t i = 0; i < sessions.size(); ++i) {
            Session *s = sessions[(i * 7) % sessions.size()];
            handedBack.push_back(Removed(s->GetKey()));
            s->Destory();
        }
        const auto destroyed = [](const std::vector<ThreadRecord> &records) {
            std::vector<ThreadRecord> out;
            for (const auto &r : records) {
                if (r.function == "~Session") {
                    out.push_back(r);
                }
            }
            return out;
        };
        ASSERT_TRUE(Eventually([&] { return orvex::MetaSession::LiveCount() == live; }));
        std::vector<std::string> order;
        std::set<std::thread::id> threads;
        for (const auto &r : destroyed(log.Records())) {
            order.push_back(r.text);
            threads.insert(r.thread);
        }
        EXPECT_EQ(order, handedBack);
        ASSERT_EQ(threads.size(), 1u) << "every session was released by the one release thread";
        EXPECT_NE(*threads.begin(), std::this_thread::get_id());
        EXPECT_EQ(ThreadCount(), withOne);

        EXPECT_EQ(OrvexDestroy(), 0);
        EXPECT_EQ(Count("Session managent Loop destoryed"), 1u);
        // The kernel may list a joined thread for a moment longer.
        EXPECT_TRUE(Eventually([&] { return ThreadCount() == withOne - 1; })) << ThreadCount() << " threads";
    });
}

TEST_F(ReleaseTest, DestroyReturnsAfterTheReleaseThreadHasEnded)
{
    ExpectPassesInFreshProcess([&] {
        // The host is slow to free the buffer of the session the release
        // thread destroys, so that thread is busy when OrvexDestroy comes.
        const auto host = std::this_thread::get_id();
        std::atomic<bool> freeing{false};
        g_afterFree = [host, &freeing] {
            if (std::this_thread::get_id() != host) {
                freeing = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        };
        InitWithHostStep();
        Session *s = SessionWithBuffer();
        ASSERT_NE(s, nullptr);
        const long key = s->GetKey();
        s->Destory();
        ASSERT_TRUE(Eventually([&] { return freeing.load(); }));
        EXPECT_EQ(OrvexDestroy(), 0);

        const auto records = log.Records();  // as they were when OrvexDestroy returned
        size_t removed = records.size();
        size_t ended = records.size();
        for (size_t i = 0; i < records.size(); ++i) {
            removed = records[i].text == Removed(key) ? i : removed;
            ended = records[i].text == "Session managent Loop destoryed" ? i : ended;
        }
        ASSERT_LT(ended, records.size()) << "OrvexDestroy returned before the release thread ended";
        EXPECT_LT(removed, ended) << "the session being destroyed was finished first";
        EXPECT_NE(records[ended].thread, host);
        EXPECT_TRUE(sim.Outstanding().empty());
    });
}

// A host callback made while a session is destroyed may give up the
// library: on the release thread itself, or on a host thread that destroys
// a session directly while the release thread waits for the registry.
// Neither waits forever for a thread that cannot end first.
TEST_F(ReleaseTest, DestroyFromASessionsDestructorDoesNotWaitForever)
{
    for (const bool onReleaseThread : {true, false}) {
        SCOPED_TRACE(onReleaseThread ? "on the release thread" : "on a host thread");
        ExpectPassesInFreshProcess([&] {
            InitWithHostStep();
            Session *first = SessionWithBuffer();
            Session *second = OrvexGetSession();
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            long firstKey = first->GetKey();
            const long secondKey = second->GetKey();
            std::atomic<int> destroyCalls{0};
            g_afterFree = [&] {
                if (!onReleaseThread) {
                    second->Destory();  // the release thread now waits for the registry
                }
                destroyCalls += OrvexDestroy() == 0;
            };
            if (onReleaseThread) {
                first->Destory();
            } else {
                // A first round shows the release thread serves the queue.
                const long live = orvex::MetaSession::LiveCount();
                OrvexGetSession()->Destory();
                ASSERT_TRUE(Eventually([&] { return orvex::MetaSession::LiveCount() == live; }));
                EXPECT_EQ(SessionMgr::GetInstance()->Invalidate(firstKey), 0);
            }
            ASSERT_TRUE(Eventually([&] { return destroyCalls.load() == 1; }));
            // Returns once the release thread, done with the host step, has ended.
            EXPECT_EQ(OrvexDestroy(), 0);
            g_afterFree = nullptr;
            EXPECT_EQ(destroyCalls.load(), 1);
            const auto removed = log.WithText(Removed(firstKey));
            ASSERT_EQ(removed.size(), 1u);
            const auto ended = log.WithText("Session managent Loop destoryed");
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(removed[0].thread == ended[0].thread, onReleaseThread);
            EXPECT_LE(Count(Removed(secondKey)), 1u);
            EXPECT_TRUE(sim.Outstanding().empty());
        });
    }
}

TEST_F(ReleaseTest, InitAfterDestroyReturnsOnceItsThreadHasEnded)
{
    ExpectPassesInFreshProcess([&] {
        Init();
        EXPECT_EQ(OrvexDestroy(), 0);
        for (size_t round = 2; round <= 20; ++round) {
            Init();
            EXPECT_EQ(Count("Session managent Loop destoryed"), round) << "nothing logs after OrvexInit returned";
        }
        EXPECT_EQ(OrvexDestroy(), 0);
        EXPECT_EQ(Count("Session managent Loop destoryed"), 20u);
    });
}

}  // namespace
