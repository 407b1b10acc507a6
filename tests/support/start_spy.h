// For a binary that links orvex_start_spy, whose pthread_create stands in
// front of the C library's (or the sanitizer's): while a StartSpy is alive,
// each call is counted, its argument shown to the spy's `seen` (under the
// spy's lock, while the caller's argument is still live), and the calls
// whose index is in `failing` fail with EAGAIN without starting a thread.
// Outside a spy's life every call goes straight through. One spy at a time.
#ifndef ORVEX_TEST_START_SPY_H
#define ORVEX_TEST_START_SPY_H

#include <functional>
#include <vector>

namespace orvex_test {

class StartSpy {
public:
    explicit StartSpy(std::vector<int> failing = {}, std::function<void(void *arg)> seen = nullptr);
    ~StartSpy();
    StartSpy(const StartSpy &) = delete;
    StartSpy &operator=(const StartSpy &) = delete;

    // The calls made so far while this spy is alive.
    int Starts() const;
};

}  // namespace orvex_test

#endif
