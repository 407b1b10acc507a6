/*
 * Catches runtime log messages through one static callback and files them, under a mutex, in up to
 * three stores: the last error, a short queue of warnings and errors, and a full record while
 * keeping is on. The Take calls hand a store over and empty it, so StartKeeping has to come before
 * the messages wanted from TakeKept.
 */
#include "log_router.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "hilog/hilog_capture.h"

namespace orvex_tune {

// The callback gets the address of this struct as its context, so it must not move while the sink
// is set.
struct LogRouter::State {
    std::mutex mutex;
    bool echoAll = false;
    bool keeping = false;
    std::vector<LogLine> kept;
    std::deque<LogLine> recent;
    std::string lastError;
};

namespace {
constexpr int kWarn = 5;
constexpr int kError = 6;
constexpr size_t kRecent = 8;
}  // namespace

LogRouter::LogRouter(bool echoAll) : state(new State)
{
    state->echoAll = echoAll;
    HilogCaptureSetSink(&LogRouter::Sink, state.get());
}

LogRouter::~LogRouter()
{
    // The destructor body runs before the members go, so the sink is unset while the state still
    // exists.
    HilogCaptureSetSink(nullptr, nullptr);
}

void LogRouter::StartKeeping()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->keeping = true;
    state->kept.clear();
}

std::vector<LogLine> LogRouter::TakeKept()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->keeping = false;
    std::vector<LogLine> kept;
    kept.swap(state->kept);
    return kept;
}

std::vector<LogLine> LogRouter::TakeRecent()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<LogLine> recent(state->recent.begin(), state->recent.end());
    state->recent.clear();
    return recent;
}

std::string LogRouter::TakeLastError()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    std::string last;
    last.swap(state->lastError);
    return last;
}

void LogRouter::Sink(void *ctx, int, int level, unsigned int, const char *, const char *message)
{
    State *s = static_cast<State *>(ctx);
    // A std::string cannot be built from a null pointer, so a null message becomes an empty one.
    LogLine line{level, message != nullptr ? message : ""};
    while (!line.message.empty() && line.message.back() == '\n') {
        line.message.pop_back();
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->echoAll) {
        const char *name = level >= kError ? "E" : level >= kWarn ? "W" : level == 4 ? "I" : "D";
        std::fprintf(stderr, "  runtime %s: %s\n", name, line.message.c_str());
    }
    if (level >= kError) {
        s->lastError = line.message;
    }
    if (level >= kWarn) {
        s->recent.push_back(line);
        // A ninth entry pushes out the oldest.
        if (s->recent.size() > kRecent) {
            s->recent.pop_front();
        }
    }
    if (s->keeping) {
        // Moving empties the line, so this has to stay its last use.
        s->kept.push_back(std::move(line));
    }
}

}  // namespace orvex_tune
