#include "log_capture.h"

#include "hilog/hilog_capture.h"

namespace orvex_test {

LogCapture::LogCapture()
{
    HilogCaptureSetSink(&LogCapture::Sink, this);
}

LogCapture::~LogCapture()
{
    HilogCaptureSetSink(nullptr, nullptr);
}

void LogCapture::Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message)
{
    auto *self = static_cast<LogCapture *>(ctx);
    std::lock_guard<std::mutex> lock(self->stateMutex);
    // The record's strings copy tag and message, so the caller's buffers need not outlive the
    // call.
    self->records.push_back(LogRecord{type, level, domain, tag, message});
}

std::vector<LogRecord> LogCapture::Records() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return records;
}

std::vector<std::string> LogCapture::Messages() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<std::string> out;
    for (const auto &r : records) {
        out.push_back(r.message);
    }
    return out;
}

bool LogCapture::Contains(const std::string &message, int level) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const auto &r : records) {
        // A negative level, the default, accepts a record of any level.
        if (r.message == message && (level < 0 || r.level == level)) {
            return true;
        }
    }
    return false;
}

size_t LogCapture::CountContaining(const std::string &text) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    size_t n = 0;
    for (const auto &r : records) {
        if (r.message.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    records.clear();
}

std::string Prefixed(const std::string &file, const std::string &function, int line, const std::string &message)
{
    // For example, a.cpp, Run, 12 and done give "a.cpp, Run, 12, done".
    return file + ", " + function + ", " + std::to_string(line) + ", " + message;
}

}  // namespace orvex_test
