#include "core/session_mgr.h"

#include <algorithm>
#include <thread>

#include "core/context_ai.h"
#include "log/orvex_log.h"

namespace {
constexpr uint64_t kReleaseQueueCapacity = 10;
}  // namespace

SessionMgr *SessionMgr::GetInstance()
{
    static SessionMgr instance;
    return &instance;
}

SessionMgr::SessionMgr() :
    releaseQueue(kReleaseQueueCapacity),
    readyDestroyFn(std::bind(&SessionMgr::ReadyDestory, this, std::placeholders::_1))
{
    // A session destroyed at exit may still give a RAW buffer back through
    // the context and log: creating the context (and with it the logger
    // state) first makes both outlive the manager.
    ContextAI::GetInstance();
}

SessionMgr::~SessionMgr()
{
    // Release threads are detached: stop them and wait until none of them can
    // touch the registry or the queue any more.
    Shutdown();
    WaitForReleaseThreads();
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions.clear();
        ORVEX_LOGI("Session managent destoryed");
    }
}

// Keys are creation times in milliseconds. Two sessions created in the same
// millisecond would collide, so a key never repeats an earlier one: it moves
// on to the next free millisecond value instead of waiting for it. This also
// keeps a key that was released once from naming a later session.
long SessionMgr::NextKey(long stamped)
{
    lastKey = std::max(stamped, lastKey + 1);
    return lastKey;
}

Session *SessionMgr::GetSession()
{
    std::lock_guard<std::mutex> create(createMutex);
    auto session = std::make_shared<Session>(readyDestroyFn);
    session->SetKey(NextKey(session->GetKey()));
    const long key = session->GetKey();
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions.emplace(key, session);
    }
    ORVEX_LOGI("create session %d", static_cast<int>(key));
    return session.get();
}

void SessionMgr::ReadyDestory(long &key)
{
    releaseQueue.Push(key);
}

void SessionMgr::Loop()
{
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        ++runningThreads;
    }
    try {
        std::thread([this] {
            while (!loopStop.load()) {
                long key = 0;
                if (releaseQueue.Pop(key)) {
                    Invalidate(key);
                }
            }
            ORVEX_LOGI("Session managent Loop destoryed");
            LeaveReleaseLoop();
        }).detach();
    } catch (const std::exception &e) {
        ORVEX_LOGE("create release thread failed: %s", e.what());
        LeaveReleaseLoop();
    }
}

// The last touch of the manager by a release thread: once the count drops to
// zero the destructor may go on.
void SessionMgr::LeaveReleaseLoop()
{
    std::lock_guard<std::mutex> lock(threadsMutex);
    --runningThreads;
    threadsDone.notify_all();
}

void SessionMgr::WaitForReleaseThreads()
{
    std::unique_lock<std::mutex> lock(threadsMutex);
    threadsDone.wait(lock, [this] { return runningThreads == 0; });
}

int SessionMgr::Invalidate(long &key)
{
    std::lock_guard<std::mutex> lock(sessionsMutex);
    ORVEX_LOGI("get session %d ready to remove", static_cast<int>(key));
    if (sessions.erase(key) == 0) {
        ORVEX_LOGW("session is invalid");
        return -1;
    }
    return 0;
}

void SessionMgr::Shutdown()
{
    loopStop.store(true);
    releaseQueue.Stop();
}
