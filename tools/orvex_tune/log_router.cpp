#include "log_router.h"

#include <cstdio>
#include <mutex>

#include "hilog/hilog_capture.h"

namespace orvex_tune {

struct LogRouter::State {
    std::mutex mutex;
    bool echoAll = false;
    bool muted = false;
    bool keeping = false;
    std::vector<LogLine> kept;
    std::string lastError;
};

namespace {
constexpr int kWarn = 5;
constexpr int kError = 6;
}  // namespace

LogRouter::LogRouter(bool echoAll) : state_(new State)
{
    state_->echoAll = echoAll;
    HilogCaptureSetSink(&LogRouter::Sink, state_.get());
}

LogRouter::~LogRouter()
{
    HilogCaptureSetSink(nullptr, nullptr);
}

void LogRouter::SetMuted(bool muted)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->muted = muted;
}

void LogRouter::StartKeeping()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->keeping = true;
    state_->kept.clear();
}

std::vector<LogLine> LogRouter::TakeKept()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->keeping = false;
    std::vector<LogLine> kept;
    kept.swap(state_->kept);
    return kept;
}

std::string LogRouter::TakeLastError()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::string last;
    last.swap(state_->lastError);
    return last;
}

void LogRouter::Sink(void *ctx, int, int level, unsigned int, const char *tag, const char *message)
{
    State *s = static_cast<State *>(ctx);
    const std::string text = message != nullptr ? message : "";
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->keeping) {
        s->kept.push_back(LogLine{level, text});
    }
    if (level >= kError) {
        s->lastError = text;
    }
    const bool show = s->echoAll || (!s->muted && level >= kWarn);
    if (show) {
        const char *name = level >= kError ? "E" : level >= kWarn ? "W" : level == 4 ? "I" : "D";
        std::fprintf(stderr, "  runtime %s %s: %s%s", name, tag != nullptr ? tag : "", text.c_str(),
                     !text.empty() && text.back() == '\n' ? "" : "\n");
    }
}

}  // namespace orvex_tune
