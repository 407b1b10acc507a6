/*
 * Records log messages with the thread that wrote them, so tests can check who logged what and
 * wait for it. While a ThreadLog lives it is the capture's sink: each message is split into parts,
 * stored and counted under the mutex, and waiters are woken. Readers get copies taken under that
 * same mutex.
 */
#include "thread_log.h"

#include <chrono>

#include "hilog/hilog_capture.h"

namespace orvex_test {

namespace {

ThreadRecord Split(int level, const std::string &message)
{
    // Takes the calling thread's id, so it must run on the logging thread. A message with fewer
    // than three separators stays whole in text.
    ThreadRecord r{std::this_thread::get_id(), level, "", "", message};
    const size_t a = message.find(", ");
    const size_t b = a == std::string::npos ? a : message.find(", ", a + 2);
    const size_t c = b == std::string::npos ? b : message.find(", ", b + 2);
    if (c != std::string::npos) {
        r.file = message.substr(0, a);
        r.function = message.substr(a + 2, b - a - 2);
        // Later separators stay in the text: "a.cpp, F, 12, x, y" gives "x, y".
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
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->records_.push_back(Split(level, message));
    ++self->counts_[self->records_.back().text];
    self->changed_.notify_all();
}

std::vector<ThreadRecord> ThreadLog::Records() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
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

bool ThreadLog::WaitUntil(const std::function<bool(const std::vector<ThreadRecord> &)> &pred) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs with the mutex held, so it must not call this object's locking methods.
    // False means 60 seconds passed without a match.
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return pred(records_); });
}

bool ThreadLog::WaitForCount(const std::string &text, size_t count) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return counts_[text] >= count; });
}

std::string KeyText(long key)
{
    return std::to_string(static_cast<int>(key));
}

}  // namespace orvex_test
