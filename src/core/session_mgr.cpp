#include "core/session_mgr.h"

#include <algorithm>
#include <thread>

#include "core/context_ai.h"
#include "frame/burst_cache.h"
#include "log/orvex_log.h"
#include "utils/common/buffer_registry.h"
#include "utils/common/scoped_flag.h"

namespace {
constexpr uint64_t kReleaseQueueCapacity = 10;

// Whether the calling thread holds the registry lock, where sessions are
// destroyed and may call back into the host.
thread_local bool t_holdsRegistry = false;
}  // namespace

SessionMgr *SessionMgr::GetInstance()
{
    static SessionMgr instance;
    return &instance;
}

SessionMgr::SessionMgr() :
    releaseQueue(kReleaseQueueCapacity),
    // A lambda holding only `this` fits the function object's own storage,
    // so neither this nor the copy each session gets allocates.
    readyDestroyFn([this](long &key) { ReadyDestory(key); })
{
    // A session destroyed at exit may still give a RAW buffer back through
    // the context and log: creating the context (and with it the logger
    // state) first makes both outlive the manager. So does what burst mode
    // keeps, which a session destroyed at exit gives back.
    ContextAI::GetInstance();
    orvex_frame::BurstCache::Instance();
}

SessionMgr::~SessionMgr()
{
    // Stop the release threads and wait until each one has ended, so none of
    // them touches the registry, the queue or the library's code any more.
    Shutdown();
    {
        // Left by Shutdown only when it could not wait: the process ends on
        // a release thread itself, or while a session is being destroyed.
        std::lock_guard<std::mutex> lock(threadsMutex);
        for (auto &t : releaseThreads) {
            t.detach();
        }
        releaseThreads.clear();
    }
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        const ScopedFlag held(t_holdsRegistry);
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

Session *SessionMgr::GetSession() noexcept
{
    // The session, its shared owner and its registry entry are allocations
    // that may fail; the caller then gets null, never a session the
    // registry does not own.
    try {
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
    } catch (const std::exception &e) {
        ORVEX_LOGE("create session failed: %s", e.what());
        return nullptr;
    }
}

void SessionMgr::ReadyDestory(long &key)
{
    releaseQueue.Push(key);
}

void SessionMgr::Loop()
{
    std::unique_lock<std::mutex> lock(threadsMutex);
    if (runningThreads != 0 && !loopStop.load()) {
        return;  // one thread serves the queue already
    }
    try {
        // Threads of an earlier round that were told to stop are done (or
        // about to be): join them rather than keep them forever.
        WaitForReleaseThreads(lock);
        releaseThreads.reserve(releaseThreads.size() + 1);
        // The loop's messages name the function "operator()".
        releaseThreads.emplace_back([this] {
            while (!loopStop.load()) {
                long key = 0;
                if (releaseQueue.Pop(key)) {
                    Invalidate(key);
                }
            }
            ORVEX_LOGI("Session managent Loop destoryed");
            std::lock_guard<std::mutex> ended(threadsMutex);
            --runningThreads;
            threadEnded.notify_all();
        });
        ++runningThreads;
        if (loopStop.load()) {
            // Shut down already: the thread ends at once. Waiting for it here
            // keeps its message from reaching the host after OrvexInit.
            WaitForReleaseThreads(lock);
        }
    } catch (const std::exception &e) {
        ORVEX_LOGE("create release thread failed: %s", e.what());
    }
}

// Waits until every release thread but the caller has logged its last
// message, then joins them. A release thread that calls in (a session's
// destructor calling back into the host, which gives up the library) is
// left to end by itself. Nor does a thread that holds the registry lock,
// or the driver-buffer registry's (a host callback calling back): the
// release thread may need that lock to finish its round.
void SessionMgr::WaitForReleaseThreads(std::unique_lock<std::mutex> &lock)
{
    if (t_holdsRegistry || orvex_registry::HeldHere()) {
        return;
    }
    const auto self = std::find_if(releaseThreads.begin(), releaseThreads.end(),
                                   [](const std::thread &t) { return t.get_id() == std::this_thread::get_id(); });
    const size_t selfCount = self == releaseThreads.end() ? 0 : 1;
    threadEnded.wait(lock, [this, selfCount] { return runningThreads == selfCount; });
    for (auto &t : releaseThreads) {
        if (t.get_id() != std::this_thread::get_id()) {
            t.join();
        }
    }
    releaseThreads.erase(std::remove_if(releaseThreads.begin(), releaseThreads.end(),
                                        [](const std::thread &t) { return !t.joinable(); }),
                         releaseThreads.end());
}

int SessionMgr::Invalidate(long &key)
{
    std::lock_guard<std::mutex> lock(sessionsMutex);
    const ScopedFlag held(t_holdsRegistry);
    ORVEX_LOGI("get session %d ready to remove", static_cast<int>(key));
    if (sessions.erase(key) == 0) {
        ORVEX_LOGW("session is invalid");
        return -1;
    }
    return 0;
}

std::shared_ptr<Session> SessionMgr::Hold(Session *session)
{
    // A frame run from a host callback of a session's destruction (under the
    // lock, on this thread) cannot race with that release.
    if (t_holdsRegistry) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(sessionsMutex);
    const auto it = sessions.find(session->GetKey());
    return it != sessions.end() && it->second.get() == session ? it->second : nullptr;
}

void SessionMgr::Shutdown()
{
    loopStop.store(true);
    releaseQueue.Stop();
    std::unique_lock<std::mutex> lock(threadsMutex);
    WaitForReleaseThreads(lock);
}
