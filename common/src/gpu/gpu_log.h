// Messages of the GPU runtime that carry no file, function and line prefix
// (or supply their own arguments for it). Disabled levels compile to nothing,
// as with the prefixed macros.
#ifndef ORVEX_GPU_LOG_H
#define ORVEX_GPU_LOG_H

#include "log/orvex_log.h"

#define ORVEX_PLAIN_LOG_AT(fn, level, fmt, ...)                                          \
    do {                                                                                 \
        if constexpr ((::VXC::LogDetail::kFixedLevelMask & ::VXC::Logger::level) != 0) { \
            ::VXC::Logger::fn(ORVEX_LOG_TAG, fmt, ##__VA_ARGS__);                        \
        }                                                                                \
    } while (0)

#define ORVEX_PLAIN_LOGV(fmt, ...) ORVEX_PLAIN_LOG_AT(V, kVerbose, fmt, ##__VA_ARGS__)
#define ORVEX_PLAIN_LOGD(fmt, ...) ORVEX_PLAIN_LOG_AT(D, kDebug, fmt, ##__VA_ARGS__)
#define ORVEX_PLAIN_LOGI(fmt, ...) ORVEX_PLAIN_LOG_AT(I, kInfo, fmt, ##__VA_ARGS__)
#define ORVEX_PLAIN_LOGW(fmt, ...) ORVEX_PLAIN_LOG_AT(W, kWarn, fmt, ##__VA_ARGS__)
#define ORVEX_PLAIN_LOGE(fmt, ...) ORVEX_PLAIN_LOG_AT(E, kError, fmt, ##__VA_ARGS__)

#endif
