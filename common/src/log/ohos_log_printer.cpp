#include "orvex/util/ohos_log_printer.h"

#include "hilog/log.h"
#include "log/log_tag_prefix.h"
#include "orvex/util/nxguardc.h"

namespace VXC {
namespace {

constexpr unsigned int kLogDomain = 0x2BA4;
constexpr size_t kMessageCapacity = 1024;

LogLevel SystemLevel(Logger::Level level)
{
    switch (level) {
        case Logger::kInfo:
            return LOG_INFO;
        case Logger::kWarn:
            return LOG_WARN;
        case Logger::kError:
            return LOG_ERROR;
        default:
            return LOG_DEBUG;  // debug, verbose and anything unknown
    }
}

void Print(Logger::Level level, const char *tag, const char *fmt, va_list args)
{
    if (tag == nullptr || fmt == nullptr) {
        return;
    }
    char message[kMessageCapacity];
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf_s(message, kMessageCapacity, kMessageCapacity - 1, fmt, copy);
    va_end(copy);
    if (n < 0) {
        return;
    }
    try {
        const std::string fullTag = g_logTagPrefix + tag;
        // Through "%{public}s" so the system log does not mask the text.
        (void)OH_LOG_Print(LOG_APP, SystemLevel(level), kLogDomain, fullTag.c_str(), "%{public}s", message);
    } catch (...) {
        // The tag could not be built: dropped.
    }
}

}  // namespace

OhosLogPrinter::~OhosLogPrinter() = default;

void OhosLogPrinter::PrintStringLiteral(Logger::Level level, const char *, const char *tag, const char *fmt,
                                        va_list args)
{
    Print(level, tag, fmt, args);
}

void OhosLogPrinter::PrintString(Logger::Level level, const std::string &, const std::string &tag,
                                 const std::string &fmt, va_list args)
{
    Print(level, tag.c_str(), fmt.c_str(), args);  // no allocation: c_str of the caller's strings
}

}  // namespace VXC
