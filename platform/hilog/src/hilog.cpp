// System-log stand-in: one line per message on standard error, or into a
// test's sink.
#include "hilog/hilog_capture.h"
#include "hilog/log.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards the sink and its context as a pair, and stays held while a message is delivered. Messages
// therefore go out one at a time, and a sink must not call either entry point itself, since this
// mutex is not recursive.
std::mutex g_sinkMutex;
HilogCaptureSink g_sink = nullptr;
void *g_sinkCtx = nullptr;

// Drops the privacy markers "{public}" / "{private}" that may follow '%'.
std::string PlainFormat(const char *fmt)
{
    std::string out;
    for (const char *p = fmt; *p != '\0'; ++p) {
        out.push_back(*p);
        if (*p != '%') {
            continue;
        }
        if (p[1] == '%') {
            // Copies the second percent sign and steps past it, so it cannot start a conversion:
            // "%%{public}s" comes out unchanged.
            out.push_back(*++p);
            continue;
        }
        if (p[1] == '{') {
            const char *close = std::strchr(p + 1, '}');
            if (close != nullptr) {
                // The loop's own increment then skips the brace, so "%{public}s" becomes "%s".
                // Whatever the braces hold is dropped; with no closing brace the text is kept as
                // it is.
                p = close;
            }
        }
    }
    return out;
}

char LevelLetter(int level)
{
    switch (level) {
        case LOG_DEBUG:
            return 'D';
        case LOG_INFO:
            return 'I';
        case LOG_WARN:
            return 'W';
        case LOG_ERROR:
            return 'E';
        case LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
}

std::string FormatMessage(const std::string &fmt, va_list args)
{
    std::vector<char> buf(256);
    for (;;) {
        va_list copy;
        // vsnprintf uses up the list it is given, so each pass needs a fresh copy.
        va_copy(copy, args);
        int n = std::vsnprintf(buf.data(), buf.size(), fmt.c_str(), copy);
        va_end(copy);
        // A formatting error gives an empty message, which is still delivered and counts as 0
        // bytes, not -1.
        if (n < 0) {
            return std::string();
        }
        // n leaves out the terminator: 255 bytes fit the first buffer, while 256 need a second
        // pass with 257.
        if (static_cast<size_t>(n) < buf.size()) {
            return std::string(buf.data(), static_cast<size_t>(n));
        }
        buf.resize(static_cast<size_t>(n) + 1);
    }
}

void WriteLine(int level, unsigned int domain, const char *tag, const std::string &msg)
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm lt {};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &lt);
    char stamp[32];
    size_t len = std::strftime(stamp, sizeof(stamp), "%m-%d %H:%M:%S", &lt);
    // Milliseconds go right after the 14 characters of date and time; 45678 microseconds give
    // ".045".
    std::snprintf(stamp + len, sizeof(stamp) - len, ".%03ld", static_cast<long>(tv.tv_usec / 1000));
    std::string line = stamp;
    char ids[64];
    std::snprintf(ids, sizeof(ids), " %5d %5ld %c %05X/", static_cast<int>(getpid()),
                  static_cast<long>(syscall(SYS_gettid)), LevelLetter(level), domain);
    line += ids;
    line += tag;
    line += ": ";
    line += msg;
    line += '\n';
    // One write per line keeps lines whole when threads log together.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain,
                                                                   const char *tag, const char *fmt, ...)
{
    if (tag == nullptr || fmt == nullptr) {
        return -1;
    }
    // A C interface: nothing may be thrown through it, so a line that
    // cannot be built or handed over is dropped.
    va_list args;
    va_start(args, fmt);
    int result = -1;
    try {
        // Formatting comes before the lock, so threads build their messages in parallel and only
        // delivery is serialised.
        std::string msg = FormatMessage(PlainFormat(fmt), args);
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        if (g_sink != nullptr) {
            g_sink(g_sinkCtx, type, level, domain, tag, msg.c_str());
        } else {
            WriteLine(level, domain, tag, msg);
        }
        result = static_cast<int>(msg.size());
    } catch (...) {
    }
    // Placed after the handler so that it runs whether or not something was thrown.
    va_end(args);
    return result;
}

extern "C" __attribute__((visibility("default"))) void HilogCaptureSetSink(HilogCaptureSink sink, void *ctx)
{
    // Waits for a delivery in progress, so once this returns the previous sink is no longer
    // running and its context is no longer used here.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkCtx = ctx;
}
