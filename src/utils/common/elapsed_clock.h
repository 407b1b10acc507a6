// Wall-clock intervals for the "[ORVEX_TIME]" timing lines, read with
// gettimeofday like every other timing the library reports.
#ifndef ORVEX_ELAPSED_CLOCK_H
#define ORVEX_ELAPSED_CLOCK_H

#include <sys/time.h>

#include <cstdint>

#define ORVEX_TIME_FORMAT "[ORVEX_TIME]===%-35s=== cost: %lf ms\n"

class ElapsedClock {
public:
    ElapsedClock() { gettimeofday(&start, nullptr); }

    // Microseconds as a 64-bit count, then single precision, then
    // milliseconds: the resolution the timing lines have always had.
    double ElapsedMs() const
    {
        timeval now{};
        gettimeofday(&now, nullptr);
        const int64_t us = static_cast<int64_t>(now.tv_sec - start.tv_sec) * 1000000 +
                           static_cast<int64_t>(now.tv_usec - start.tv_usec);
        return static_cast<float>(us) / 1000.0;
    }

private:
    timeval start{};
};

#endif
