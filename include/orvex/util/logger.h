// Leveled logger front end. Messages pass a fixed level mask and go to the
// current printer under one lock.
#ifndef ORVEX_VXC_LOGGER_H
#define ORVEX_VXC_LOGGER_H

#include <cstdint>
#include <string>

#include "orvex/orvex_visibility.h"

namespace VXC {

// No exception leaves the logger: a message that cannot be built or
// printed is dropped, a printer that cannot be built is not installed.
class ORVEX_EXPORT Logger {
public:
    enum Level : int32_t {
        kVerbose = 1,
        kDebug = 2,
        kInfo = 4,
        kWarn = 8,
        kError = 16,
    };

    static void V(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    static void D(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    static void I(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    static void W(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    static void E(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));

    // The format is taken by value: va_start may not name a reference.
    static void V(const std::string &tag, std::string fmt, ...) noexcept;
    static void D(const std::string &tag, std::string fmt, ...) noexcept;
    static void I(const std::string &tag, std::string fmt, ...) noexcept;
    static void W(const std::string &tag, std::string fmt, ...) noexcept;
    static void E(const std::string &tag, std::string fmt, ...) noexcept;

    static void SetLevel(Level level) noexcept;
    static void InitSystemTiming() noexcept;
    static void InitConsoleTiming() noexcept;
    static void InitFileTiming(const std::string &path) noexcept;
    static void Release() noexcept;

    struct LoggerImpl;
};

namespace LogDetail {
// The enabled levels are fixed for the life of the process (verbose off).
constexpr int32_t kFixedLevelMask = Logger::kDebug | Logger::kInfo | Logger::kWarn | Logger::kError;
}  // namespace LogDetail

}  // namespace VXC

#endif
