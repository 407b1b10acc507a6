// Bounded blocking FIFO. Producers wait while it is full, consumers while it
// is empty; stopping it wakes everyone, drops later pushes and still hands
// out what it holds.
#ifndef ORVEX_BLOCK_QUEUE_H
#define ORVEX_BLOCK_QUEUE_H

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>

namespace orvex::detail {
// Logs the destruction of a queue for the destructor's own site, so this
// header does not pull in the logger.
void LogQueueDestroyed(const char *file, const char *function, int line, int left);
}  // namespace orvex::detail

template <typename T>
class BlockQueue {
public:
    explicit BlockQueue(uint64_t capacity) : capacity(capacity) {}

    ~BlockQueue()
    {
        Stop();
        std::lock_guard<std::mutex> lock(mutex);
        items.clear();
        count = 0;
        orvex::detail::LogQueueDestroyed(__FILE__, __func__, __LINE__, static_cast<int>(items.size()));
    }

    BlockQueue(const BlockQueue &) = delete;
    BlockQueue &operator=(const BlockQueue &) = delete;

    void Push(T &value)
    {
        std::unique_lock<std::mutex> lock(mutex);
        notFull.wait(lock, [this] { return stopped || count < capacity; });
        if (stopped) {
            return;
        }
        items.push_back(value);
        ++count;
        notEmpty.notify_one();
    }

    bool Pop(T &value)
    {
        std::unique_lock<std::mutex> lock(mutex);
        notEmpty.wait(lock, [this] { return stopped || count != 0; });
        if (count == 0) {
            return false;
        }
        value = std::move(items.front());
        items.pop_front();
        --count;
        notFull.notify_one();
        return true;
    }

    void Stop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped) {
            return;
        }
        stopped = true;
        notFull.notify_all();
        notEmpty.notify_all();
    }

private:
    std::list<T> items;
    uint64_t count = 0;
    uint64_t capacity;
    std::mutex mutex;
    bool stopped = false;
    std::condition_variable notFull;
    std::condition_variable notEmpty;
};

#endif
