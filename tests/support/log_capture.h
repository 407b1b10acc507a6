// Collects what the library logs through the system-log stand-in, for
// assertions on exact texts and levels.
#ifndef ORVEX_TEST_LOG_CAPTURE_H
#define ORVEX_TEST_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "hilog/log.h"

namespace orvex_test {

// The levels of captured records, by name: the system log's own values.
constexpr int kLevelDebug = LOG_DEBUG;
constexpr int kLevelInfo = LOG_INFO;
constexpr int kLevelWarn = LOG_WARN;
constexpr int kLevelError = LOG_ERROR;

struct LogRecord {
    int type;
    int level;  // system-log level: kLevelDebug ... kLevelError
    unsigned int domain;
    std::string tag;
    std::string message;
};

// Installs itself as the stand-in's sink for its lifetime (one at a time).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogRecord> Records() const;
    std::vector<std::string> Messages() const;
    // True when some record has exactly this message (and level, if given).
    bool Contains(const std::string &message, int level = -1) const;
    // Number of records whose message contains the text.
    size_t CountContaining(const std::string &text) const;
    void Clear();

private:
    static void Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message);
    mutable std::mutex stateMutex;
    std::vector<LogRecord> records;
};

// The "%s, %s, %d, " prefix the library's logging macros put before a message.
std::string Prefixed(const std::string &file, const std::string &function, int line, const std::string &message);

}  // namespace orvex_test

#endif
