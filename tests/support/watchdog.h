// Ends the process when a scope is still running after a generous limit, so
// that a hang fails its test with a message instead of stalling the run. It
// bounds, never measures: no test asserts how long anything takes.
#ifndef ORVEX_TEST_WATCHDOG_H
#define ORVEX_TEST_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace orvex_test {

class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what) :
        what(std::move(what)), thread([this, limit] { Watch(limit); })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    void Watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!wake.wait_for(lock, limit, [this] { return done; })) {
            std::fprintf(stderr, "watchdog: %s still running after %lld s: hung\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    std::string what;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

}  // namespace orvex_test

#endif
