#include "start_spy.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "next_pthread_create.h"

namespace {

struct Spied {
    std::mutex mutex;
    bool armed = false;
    int calls = 0;
    std::vector<int> failing;
    std::function<void(void *)> seen;
};

Spied &State()
{
    static Spied state;
    return state;
}

}  // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    Spied &s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.armed) {
            const int index = s.calls++;
            if (s.seen) {
                s.seen(arg);
            }
            if (std::find(s.failing.begin(), s.failing.end(), index) != s.failing.end()) {
                return EAGAIN;
            }
        }
    }
    return orvex_test::NextPthreadCreate()(thread, attr, start, arg);
}

namespace orvex_test {

StartSpy::StartSpy(std::vector<int> failing, std::function<void(void *arg)> seen)
{
    Spied &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed = true;
    s.calls = 0;
    s.failing = std::move(failing);
    s.seen = std::move(seen);
}

StartSpy::~StartSpy()
{
    Spied &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed = false;
    s.failing.clear();
    s.seen = nullptr;
}

int StartSpy::Starts() const
{
    Spied &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls;
}

}  // namespace orvex_test
