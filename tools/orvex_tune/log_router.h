// Where the runtime's messages go while the tool runs. The runtime logs
// through the system-log stand-in; the router takes them over so that the
// profiling line of every launch does not flood the terminal, keeps the
// last error for the candidate that caused it, and collects warnings while
// the written file is read back.
#ifndef ORVEX_TUNE_LOG_ROUTER_H
#define ORVEX_TUNE_LOG_ROUTER_H

#include <memory>
#include <string>
#include <vector>

namespace orvex_tune {

struct LogLine {
    int level;  // system-log level: 3 debug, 4 info, 5 warn, 6 error
    std::string message;
};

class LogRouter {
public:
    // echoAll: every message goes on to standard error; otherwise only
    // warnings and errors, and none while muted.
    explicit LogRouter(bool echoAll);
    ~LogRouter();
    LogRouter(const LogRouter &) = delete;
    LogRouter &operator=(const LogRouter &) = delete;

    // While muted, warnings and errors are kept but not shown.
    void SetMuted(bool muted);
    // Messages from now on are kept until TakeKept.
    void StartKeeping();
    std::vector<LogLine> TakeKept();
    // The text of the last error message, cleared by the call.
    std::string TakeLastError();

private:
    static void Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message);
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvex_tune

#endif
