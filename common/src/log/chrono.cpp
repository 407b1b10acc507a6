/*
 * Takes one reading of the system clock and derives both the date text and the fraction from it,
 * so the two parts belong to the same instant.
 */
#include "orvex/util/chrono.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace VXC {

std::string Chrono::NowToString()
{
    using namespace std::chrono;
    const int64_t micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const time_t seconds = static_cast<time_t>(micros / 1000000);
    struct tm local {};
    char text[20] = {};
    if (localtime_r(&seconds, &local) != nullptr) {
        (void)strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    }
    // Truncated, not rounded: 45678 microseconds into the second give ".045".
    char millis[8] = {};
    (void)snprintf(millis, sizeof(millis), ".%03" PRId64, (micros % 1000000) / 1000);
    return std::string(text) + millis;
}

}  // namespace VXC
