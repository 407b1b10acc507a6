// A system-log sink for the session tests: keeps each message with the
// thread that logged it and lets a test wait for a message from another
// thread. Messages are split into the "file, function, line, " prefix and
// the text after it.
#ifndef ORVEX_TEST_THREAD_LOG_H
#define ORVEX_TEST_THREAD_LOG_H

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvex_test {

struct ThreadRecord {
    std::thread::id thread;
    int level;
    std::string file;
    std::string function;
    std::string text;  // after the prefix (the whole message when it has none)
};

class ThreadLog {
public:
    ThreadLog();
    ~ThreadLog();
    ThreadLog(const ThreadLog &) = delete;
    ThreadLog &operator=(const ThreadLog &) = delete;

    std::vector<ThreadRecord> Records() const;
    std::vector<ThreadRecord> WithText(const std::string &text) const;
    // Waits until `pred` holds for the records; false if it never did within
    // a generous bound (a safety net against hangs, not a speed check).
    bool WaitUntil(const std::function<bool(const std::vector<ThreadRecord> &)> &pred) const;
    bool WaitForCount(const std::string &text, size_t count) const;

private:
    static void Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message);
    mutable std::mutex stateMutex;
    mutable std::condition_variable changed;
    std::vector<ThreadRecord> records;
    mutable std::map<std::string, size_t> counts;
};

// The text a session's key appears as in messages ("%d" of the key).
std::string KeyText(long key);

}  // namespace orvex_test

#endif
