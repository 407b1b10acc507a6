// Waiting for what another thread of the library does in its own time.
#ifndef ORVEX_TEST_EVENTUALLY_H
#define ORVEX_TEST_EVENTUALLY_H

#include <chrono>
#include <functional>
#include <thread>

namespace orvex_test {

// Polls until the condition holds; false if it still does not after a
// minute. The bound only guards against a hang, it is never a speed check.
inline bool Eventually(const std::function<bool()> &condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace orvex_test

#endif
