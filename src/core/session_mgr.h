// Registry of live sessions. Sessions the host gives back are queued and
// destroyed later on a release thread of the manager's own.
#ifndef ORVEX_SESSION_MGR_H
#define ORVEX_SESSION_MGR_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "orvex/orvex_visibility.h"
#include "orvex/session.h"
#include "utils/common/block_queue.h"

class ORVEX_EXPORT SessionMgr {
public:
    static SessionMgr *GetInstance();

    // Null when the session cannot be created or registered.
    Session *GetSession() noexcept;
    void ReadyDestory(long &key);
    void Loop();
    int Invalidate(long &key);
    void Shutdown();

    ~SessionMgr();
    SessionMgr(const SessionMgr &) = delete;
    SessionMgr &operator=(const SessionMgr &) = delete;

private:
    SessionMgr();
    void JoinReleaseThreads();
    long NextKey(long stamped);

    BlockQueue<long> releaseQueue;
    std::mutex createMutex;
    std::atomic<bool> loopStop{false};
    std::function<void(long &)> readyDestroyFn;
    std::mutex sessionsMutex;
    std::unordered_map<long, std::shared_ptr<Session>> sessions;

    long lastKey = 0;  // guarded by createMutex
    // The release threads are kept and joined when the manager goes away
    // (at exit or unload), so that no thread still runs library code once
    // the destructor has returned.
    std::mutex threadsMutex;
    std::vector<std::thread> releaseThreads;  // guarded by threadsMutex
};

#endif
