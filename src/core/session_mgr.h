// Registry of live sessions. Sessions the host gives back are queued and
// destroyed later on a release thread of the manager's own.
#ifndef ORVEX_SESSION_MGR_H
#define ORVEX_SESSION_MGR_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "orvex/host/session.h"
#include "orvex/orvex_visibility.h"
#include "utils/common/block_queue.h"

class ORVEX_EXPORT SessionMgr {
public:
    static SessionMgr *GetInstance();

    // Null when the session cannot be created or registered.
    Session *GetSession() noexcept;
    void ReadyDestory(long &key);
    // Starts the release thread unless one already serves the queue.
    void Loop();
    int Invalidate(long &key);
    // A second owner of a registered session, for a frame running on it:
    // the session outlives its release while that frame runs. Null for a
    // session the registry does not hold.
    std::shared_ptr<Session> Hold(Session *session);
    // Stops the release thread and the queue for good, and returns once the
    // release threads have ended (see WaitForReleaseThreads).
    void Shutdown();

    ~SessionMgr();
    SessionMgr(const SessionMgr &) = delete;
    SessionMgr &operator=(const SessionMgr &) = delete;

private:
    SessionMgr();
    void WaitForReleaseThreads(std::unique_lock<std::mutex> &lock);
    long NextKey(long stamped);

    BlockQueue<long> releaseQueue;
    std::mutex createMutex;
    std::atomic<bool> loopStop{false};
    std::function<void(long &)> readyDestroyFn;
    std::mutex sessionsMutex;
    std::unordered_map<long, std::shared_ptr<Session>> sessions;

    long lastKey = 0;  // guarded by createMutex
    // One release thread serves the queue. After Shutdown each Loop starts
    // one more that ends at once; all of them are joined by Shutdown, a
    // later Loop or the destructor, so no thread still runs library code
    // once the manager is gone.
    std::mutex threadsMutex;
    std::condition_variable threadEnded;
    std::vector<std::thread> releaseThreads;  // guarded by threadsMutex
    size_t runningThreads = 0;                // guarded: started, last message not yet logged
};

#endif
