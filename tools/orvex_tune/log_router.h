// Where the runtime's messages go while the tool runs. The runtime logs
// through the system-log stand-in, and a normal bring-up already logs
// warnings and errors (no vendor queue library, the context address), and
// with profiling a line per launch. The router takes the messages over:
// shown all with --verbose, otherwise kept back, the last few remembered
// so that a failure can be explained with them.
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
    // echoAll: every message goes on to standard error as it comes.
    explicit LogRouter(bool echoAll);
    ~LogRouter();
    LogRouter(const LogRouter &) = delete;
    LogRouter &operator=(const LogRouter &) = delete;

    // Messages from now on are kept until TakeKept.
    void StartKeeping();
    std::vector<LogLine> TakeKept();
    // The last warnings and errors (at most eight), oldest first; cleared
    // by the call.
    std::vector<LogLine> TakeRecent();
    // The text of the last error message, cleared by the call.
    std::string TakeLastError();

private:
    static void Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message);
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace orvex_tune

#endif
