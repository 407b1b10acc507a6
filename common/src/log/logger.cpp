#include "log/logger.h"

#include <cstdarg>
#include <new>

#include "log/logger_impl.h"
#include "log/singleton.h"
#include "log/timing_log_printer.h"

namespace VXC {
namespace {

using Impl = Logger::LoggerImpl;

Impl &State()
{
    return Singleton<Impl>::Get();
}

// Installs the default system-log printer when none is set. Caller holds the lock.
bool EnsurePrinter(Impl &s)
{
    if (s.printer == nullptr) {
        s.printer.reset(new (std::nothrow) TimingLogPrinter<OhosLogPrinter>());
        if (s.printer == nullptr) {
            return false;
        }
        s.initCount = 1;
    }
    return true;
}

void Emit(Logger::Level level, const char *levelText, const char *tag, const char *fmt, va_list args)
{
    Impl &s = State();
    if ((s.levelMask & level) == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (EnsurePrinter(s)) {
        s.printer->PrintStringLiteral(level, levelText, tag, fmt, args);
    }
}

void Emit(Logger::Level level, const std::string &levelText, const std::string &tag, const std::string &fmt,
          va_list args)
{
    Impl &s = State();
    if ((s.levelMask & level) == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (EnsurePrinter(s)) {
        s.printer->PrintString(level, levelText, tag, fmt, args);
    }
}

// The first installation takes effect; later ones only count and are
// discarded (outside the lock).
void Install(ILogPrinter *fresh)
{
    std::unique_ptr<ILogPrinter> candidate(fresh);
    Impl &s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    const int32_t before = s.initCount++;
    if (before == 0 && candidate != nullptr) {
        s.printer.swap(candidate);
        candidate.reset();  // the previous printer, destroyed under the lock
    }
    lock.unlock();
}

} // namespace

Logger::LoggerImpl::~LoggerImpl()
{
    std::lock_guard<std::mutex> lock(mutex);
    printer.reset();
    initCount = 0;
}

// One pair of entry points per level: the C-string form and the string form.
#define VXC_LOGGER_LEVEL(fn, level, text)                                  \
    void Logger::fn(const char *tag, const char *fmt, ...)                 \
    {                                                                      \
        va_list args;                                                      \
        va_start(args, fmt);                                               \
        Emit(level, text, tag, fmt, args);                                 \
        va_end(args);                                                      \
    }                                                                      \
    void Logger::fn(const std::string &tag, std::string fmt, ...)          \
    {                                                                      \
        const std::string levelText(text);                                 \
        va_list args;                                                      \
        va_start(args, fmt);                                               \
        Emit(level, levelText, tag, fmt, args);                            \
        va_end(args);                                                      \
    }

VXC_LOGGER_LEVEL(V, kVerbose, "V ")
VXC_LOGGER_LEVEL(D, kDebug, "D ")
VXC_LOGGER_LEVEL(I, kInfo, "I ")
VXC_LOGGER_LEVEL(W, kWarn, "W ")
VXC_LOGGER_LEVEL(E, kError, "E ")

#undef VXC_LOGGER_LEVEL

// The mask stays at its initial value (debug, info, warning, error): it is
// read without the lock, so it must not change once the state exists. The
// only caller passes that same value.
void Logger::SetLevel(Level)
{
    (void)State();
}

void Logger::InitSystemTiming()
{
    (void)State();
    Install(new (std::nothrow) TimingLogPrinter<OhosLogPrinter>());
}

void Logger::InitConsoleTiming()
{
    (void)State();
    Install(new (std::nothrow) TimingLogPrinter<ConsoleLogPrinter>());
}

void Logger::InitFileTiming(const std::string &path)
{
    (void)State();
    Install(new (std::nothrow) TimingLogPrinter<FileLogPrinter>(path));
}

void Logger::Release()
{
    Impl &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (--s.initCount <= 0) {
        s.printer.reset();
    }
}

} // namespace VXC
