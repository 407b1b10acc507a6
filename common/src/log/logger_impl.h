// The logger's process-wide state. Not exported.
#ifndef ORVEX_VXC_LOGGER_IMPL_H
#define ORVEX_VXC_LOGGER_IMPL_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "orvex/util/log_printer.h"
#include "orvex/util/logger.h"

namespace VXC {

struct __attribute__((visibility("hidden"))) Logger::LoggerImpl {
    LoggerImpl() = default;
    ~LoggerImpl();
    LoggerImpl(const LoggerImpl &) = delete;
    LoggerImpl &operator=(const LoggerImpl &) = delete;

    // Read without the lock: it never changes after construction.
    int32_t levelMask = LogDetail::kFixedLevelMask;
    std::unique_ptr<ILogPrinter> printer;  // guarded by mutex
    std::mutex mutex;
    int32_t initCount = 0;  // guarded by mutex; may go below zero
};

}  // namespace VXC

#endif
