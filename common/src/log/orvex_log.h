// Logging helpers for the library's own messages. Each macro supplies the
// source file name (without directories), the function name and the line
// for the "%s, %s, %d, " prefix, so a call site reads like its message:
//     ORVEX_LOGE("session is invalid\n");
#ifndef ORVEX_LOG_H
#define ORVEX_LOG_H

#include "orvex/util/logger.h"

namespace VXC {
namespace LogDetail {
constexpr const char *BaseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            base = p + 1;
        }
    }
    return base;
}
}  // namespace LogDetail
}  // namespace VXC

#define ORVEX_LOG_TAG "ORVEX_NEW_AP"

// The prefix's file name: the source's own, unless the build names the unit
// the source belongs to (ORVEX_LOG_FILE, from the one table of units cut
// into several files, in cmake/OrvexLibrary.cmake), so that every message of
// a unit carries the unit's name wherever its code lives.
#ifndef ORVEX_LOG_FILE
#define ORVEX_LOG_FILE ::VXC::LogDetail::BaseName(__FILE__)
#endif

// The file name is computed at compile time, and since the enabled levels
// never change, a call site of a disabled level compiles to nothing (its
// format is still checked).
#define ORVEX_LOG_AT(fn, level, fmt, ...)                                                                           \
    do {                                                                                                            \
        if constexpr ((::VXC::LogDetail::kFixedLevelMask & ::VXC::Logger::level) != 0) {                            \
            constexpr const char *orvexLogFile_ = ORVEX_LOG_FILE;                                                   \
            ::VXC::Logger::fn(ORVEX_LOG_TAG, "%s, %s, %d, " fmt, orvexLogFile_, __func__, __LINE__, ##__VA_ARGS__); \
        }                                                                                                           \
    } while (0)

#define ORVEX_LOGV(fmt, ...) ORVEX_LOG_AT(V, kVerbose, fmt, ##__VA_ARGS__)
#define ORVEX_LOGD(fmt, ...) ORVEX_LOG_AT(D, kDebug, fmt, ##__VA_ARGS__)
#define ORVEX_LOGI(fmt, ...) ORVEX_LOG_AT(I, kInfo, fmt, ##__VA_ARGS__)
#define ORVEX_LOGW(fmt, ...) ORVEX_LOG_AT(W, kWarn, fmt, ##__VA_ARGS__)
#define ORVEX_LOGE(fmt, ...) ORVEX_LOG_AT(E, kError, fmt, ##__VA_ARGS__)

#endif
