#include "thread_log.h"

#include "hilog/hilog_capture.h"

namespace orvex_test {

namespace {

// Needs three ", " separators, otherwise the whole message stays in text. "a.cpp, Run, 12, start,
// ok" gives file "a.cpp", function "Run" and text "start, ok"; the 12 is dropped.
ThreadRecord Split(int level, const std::string &message)
{
    ThreadRecord r{std::this_thread::get_id(), level, "", "", message};
    const size_t a = message.find(", ");
    const size_t b = a == std::string::npos ? a : message.find(", ", a + 2);
    const size_t c = b == std::string::npos ? b : message.find(", ", b + 2);
    if (c != std::string::npos) {
        r.file = message.substr(0, a);
        r.function = message.substr(a + 2, b - a - 2);
        r.text = message.substr(c + 2);
    }
    return r;
}

}  // namespace

ThreadLog::ThreadLog()
{
    HilogCaptureSetSink(&ThreadLog::Sink, this);
}

ThreadLog::~ThreadLog()
{
    HilogCaptureSetSink(nullptr, nullptr);
}

void ThreadLog::Sink(void *ctx, int, int level, unsigned int, const char *, const char *message)
{
    auto *self = static_cast<ThreadLog *>(ctx);
    std::lock_guard<std::mutex> lock(self->stateMutex);
    self->records.push_back(Split(level, message));
}

std::vector<ThreadRecord> ThreadLog::Records() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return records;
}

std::vector<ThreadRecord> ThreadLog::WithText(const std::string &text) const
{
    std::vector<ThreadRecord> out;
    for (auto &r : Records()) {
        if (r.text == text) {
            out.push_back(r);
        }
    }
    return out;
}

std::string KeyText(long key)
{
    return std::to_string(static_cast<int>(key));
}

}  // namespace orvex_test
