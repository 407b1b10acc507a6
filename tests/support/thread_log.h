// A system-log sink for the session tests: keeps each message with the
// thread that logged it (a test waits for another thread by the state it
// leaves, never for its messages). Messages are split into the "file, function, line, " prefix and
// the text after it.
#ifndef ORVEX_TEST_THREAD_LOG_H
#define ORVEX_TEST_THREAD_LOG_H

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

private:
    static void Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message);
    mutable std::mutex stateMutex;
    std::vector<ThreadRecord> records;
};

// The text a session's key appears as in messages ("%d" of the key).
std::string KeyText(long key);

}  // namespace orvex_test

#endif
