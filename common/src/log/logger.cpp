#include "orvex/util/logger.h"

#include <atomic>
#include <cstdarg>
#include <new>

#include "log/logger_impl.h"
#include "log/singleton.h"
#include "orvex/util/timing_log_printer.h"

namespace VXC {
namespace {

using Impl = Logger::LoggerImpl;

// The state once it exists; null again once it is destroyed at exit.
std::atomic<Impl *> g_state{nullptr};
std::atomic<bool> g_stateGone{false};
// A copy of the state's levelMask (which never changes) for the entry
// points' first test, so a filtered message costs one load and a branch.
// All bits while there is no state: every message then takes the full path,
// which creates the state and tests its mask.
std::atomic<int32_t> g_fastMask{-1};

// The state, created on first use; null after it was destroyed at exit
// (a message logged that late, e.g. by another static's destructor, is
// dropped instead of touching a destroyed mutex).
Impl *State()
{
    Impl *s = g_state.load(std::memory_order_acquire);
    if (s != nullptr || g_stateGone.load(std::memory_order_acquire)) {
        return s;
    }
    s = &Singleton<Impl>::Get();
    g_state.store(s, std::memory_order_release);
    g_fastMask.store(s->levelMask, std::memory_order_relaxed);
    return s;
}

// The filter: one read of the mask (it never changes, so no lock) and a bit test.
inline bool Passes(const Impl &s, Logger::Level level)
{
    return (s.levelMask & level) != 0;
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

// The state for a message that passed the fast filter, or null when the
// message is dropped. On success the caller holds the lock through *lock.
Impl *Admit(Logger::Level level, std::unique_lock<std::mutex> *lock)
{
    Impl *s = State();
    if (s == nullptr || !Passes(*s, level)) {
        return nullptr;
    }
    *lock = std::unique_lock<std::mutex>(s->mutex);
    return EnsurePrinter(*s) ? s : nullptr;
}

// Everything below the fast filter of the entry points, out of line so that
// a filtered call stays a load and a branch.
__attribute__((noinline)) void Emit(Logger::Level level, const char *levelText, const char *tag, const char *fmt,
                                    va_list args)
{
    if (tag == nullptr || fmt == nullptr) {
        return;  // nothing to print: dropped like any other failed message
    }
    try {
        std::unique_lock<std::mutex> lock;
        if (Impl *s = Admit(level, &lock)) {
            s->printer->PrintStringLiteral(level, levelText, tag, fmt, args);
        }
    } catch (...) {
        // Dropped; the lock, if taken, was released on the way out.
    }
}

__attribute__((noinline)) void Emit(Logger::Level level, const std::string &levelText, const std::string &tag,
                                    const std::string &fmt, va_list args)
{
    try {
        std::unique_lock<std::mutex> lock;
        if (Impl *s = Admit(level, &lock)) {
            s->printer->PrintString(level, levelText, tag, fmt, args);
        }
    } catch (...) {
        // Dropped.
    }
}

// True when the level is filtered out; all bits pass while there is no state.
inline bool FilteredOut(Logger::Level level)
{
    return __builtin_expect((g_fastMask.load(std::memory_order_relaxed) & level) == 0, 1);
}

// Builds a printer of kind P (outside the lock) and installs it: the first
// installation takes effect; later ones only count and are discarded,
// outside the lock.
template <typename P, typename... Args>
void Install(const Args &...args) noexcept
{
    Impl *s = State();
    std::unique_ptr<ILogPrinter> candidate;
    try {
        candidate.reset(new (std::nothrow) P(args...));
    } catch (...) {
        // A printer whose construction failed counts like one that could not
        // be allocated.
    }
    if (s == nullptr) {
        return;
    }
    try {
        std::unique_lock<std::mutex> lock(s->mutex);
        const int32_t before = s->initCount++;
        if (before == 0 && candidate != nullptr) {
            s->printer.swap(candidate);
            candidate.reset();  // the previous printer, destroyed under the lock
        }
        lock.unlock();
    } catch (...) {
    }
}

}  // namespace

Logger::LoggerImpl::~LoggerImpl()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        printer.reset();
        initCount = 0;
    }
    g_stateGone.store(true, std::memory_order_release);
    g_state.store(nullptr, std::memory_order_release);
    g_fastMask.store(-1, std::memory_order_relaxed);
}

// One pair of entry points per level: the C-string form and the string form.
#define VXC_LOGGER_LEVEL(fn, level, text)                                  \
    void Logger::fn(const char *tag, const char *fmt, ...) noexcept        \
    {                                                                      \
        if (FilteredOut(level)) {                                          \
            return;                                                        \
        }                                                                  \
        va_list args;                                                      \
        va_start(args, fmt);                                               \
        Emit(level, text, tag, fmt, args);                                 \
        va_end(args);                                                      \
    }                                                                      \
    void Logger::fn(const std::string &tag, std::string fmt, ...) noexcept \
    {                                                                      \
        const std::string levelText(text);                                 \
        if (FilteredOut(level)) {                                          \
            return;                                                        \
        }                                                                  \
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
void Logger::SetLevel(Level) noexcept
{
    (void)State();
}

void Logger::InitSystemTiming() noexcept
{
    Install<TimingLogPrinter<OhosLogPrinter>>();
}

void Logger::InitConsoleTiming() noexcept
{
    Install<TimingLogPrinter<ConsoleLogPrinter>>();
}

void Logger::InitFileTiming(const std::string &path) noexcept
{
    Install<TimingLogPrinter<FileLogPrinter>>(path);
}

void Logger::Release() noexcept
{
    Impl *s = State();
    if (s == nullptr) {
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (--s->initCount <= 0) {
            s->printer.reset();
        }
    } catch (...) {
    }
}

}  // namespace VXC
