/// @file
/// Leveled logger front end. Messages pass a fixed level mask and go to the
/// current printer under one lock.
#ifndef ORVEX_VXC_LOGGER_H
#define ORVEX_VXC_LOGGER_H

#include <cstdint>
#include <string>

#include "orvex/orvex_visibility.h"

namespace VXC {

/// The logger: static functions, any thread. No exception leaves it: a
/// message that cannot be built or printed is dropped, a printer that
/// cannot be built is not installed. The first message installs the
/// system-log printer unless a host installed one of its own first
/// (InitConsoleTiming, InitFileTiming, InitSystemTiming).
class ORVEX_EXPORT Logger {
public:
    /// Message levels, one bit each.
    enum Level : int32_t {
        kVerbose = 1,  ///< off for good
        kDebug = 2,    ///< debug
        kInfo = 4,     ///< information
        kWarn = 8,     ///< warning
        kError = 16,   ///< error
    };

    /// Logs a verbose message (off: dropped at once); printf-style `fmt`.
    static void V(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    /// Logs a debug message; printf-style `fmt`, null `tag` or `fmt` dropped.
    static void D(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    /// Logs an information message; as D.
    static void I(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    /// Logs a warning; as D.
    static void W(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));
    /// Logs an error; as D.
    static void E(const char *tag, const char *fmt, ...) noexcept __attribute__((format(printf, 2, 3)));

    /// V with strings. The format is taken by value: va_start may not name
    /// a reference.
    static void V(const std::string &tag, std::string fmt, ...) noexcept;
    /// D with strings.
    static void D(const std::string &tag, std::string fmt, ...) noexcept;
    /// I with strings.
    static void I(const std::string &tag, std::string fmt, ...) noexcept;
    /// W with strings.
    static void W(const std::string &tag, std::string fmt, ...) noexcept;
    /// E with strings.
    static void E(const std::string &tag, std::string fmt, ...) noexcept;

    /// Creates the logger's state; the enabled levels stay
    /// LogDetail::kFixedLevelMask whatever `level` says.
    static void SetLevel(Level level) noexcept;
    /// Installs the system-log printer with a time prefix. Only the first
    /// installation counts; later ones add to a count that Release takes
    /// back.
    static void InitSystemTiming() noexcept;
    /// Installs a console printer (standard output) with a time prefix; as
    /// InitSystemTiming.
    static void InitConsoleTiming() noexcept;
    /// Installs a printer into the file `path` (created or emptied) with a
    /// time prefix; as InitSystemTiming.
    static void InitFileTiming(const std::string &path) noexcept;
    /// Takes one installation back; the last one removes the printer (the
    /// next message installs the system-log printer again).
    static void Release() noexcept;

    /// The logger's state, private to the library.
    struct LoggerImpl;
};

/// Details of the logger that its inline users share.
namespace LogDetail {
/// The enabled levels are fixed for the life of the process (verbose off).
constexpr int32_t kFixedLevelMask = Logger::kDebug | Logger::kInfo | Logger::kWarn | Logger::kError;
}  // namespace LogDetail

}  // namespace VXC

#endif
