// System-trace stand-in: while a trace is taken, each call becomes an event
// of a Chrome trace-event JSON file; otherwise each returns after one load.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>

#include "hitrace/trace.h"
#include "hitrace/trace_standin.h"
#include "recorder.h"

#define HITRACE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using hitrace_standin::Phase;
using hitrace_standin::Recorder;

// The one load a call makes while no trace is taken.
std::atomic<bool> g_taking{false};
// Guards g_recorder and everything it holds.
std::mutex g_mutex;
// Made by the first trace and never freed: the trace is written out at
// exit, after the statics of the libraries above this one are gone.
Recorder *g_recorder = nullptr;
thread_local int32_t t_tid = 0;

int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int32_t ThreadId()
{
    if (t_tid == 0) {
        t_tid = static_cast<int32_t>(syscall(SYS_gettid));
    }
    return t_tid;
}

// A C interface: nothing may be thrown through it, so an event that cannot
// be stored is dropped.
void Record(Phase phase, const char *name, int64_t value)
{
    const int64_t ns = NowNs();
    const int32_t tid = ThreadId();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_recorder == nullptr || !g_recorder->Taking()) {
        return;
    }
    try {
        g_recorder->Add(phase, tid, ns, name != nullptr ? name : "", value);
    } catch (...) {
    }
}

// Around fork the lock is taken, so the child gets it free; the child then
// drops the parent's trace without writing it.
void LockForFork()
{
    g_mutex.lock();
}

void UnlockInParent()
{
    g_mutex.unlock();
}

void ForgetInChild()
{
    g_taking.store(false, std::memory_order_relaxed);
    t_tid = 0;
    if (g_recorder != nullptr) {
        g_recorder->Forget();
    }
    g_mutex.unlock();
}

int OpenLocked(const char *path)
{
    if (g_recorder == nullptr) {
        g_recorder = new (std::nothrow) Recorder;
        if (g_recorder == nullptr || pthread_atfork(LockForFork, UnlockInParent, ForgetInChild) != 0) {
            delete g_recorder;
            g_recorder = nullptr;
            errno = ENOMEM;
            return -1;
        }
    }
    bool opened = false;
    try {
        opened = g_recorder->Open(path);
    } catch (...) {
        g_recorder->Forget();
        errno = ENOMEM;
    }
    g_taking.store(opened, std::memory_order_relaxed);
    return opened ? 0 : -1;
}

int EndLocked(bool close)
{
    if (g_recorder == nullptr) {
        return 0;
    }
    bool written = false;
    try {
        written = close ? g_recorder->Close() : g_recorder->Flush();
    } catch (...) {
        errno = ENOMEM;
    }
    if (close) {
        g_taking.store(false, std::memory_order_relaxed);
    }
    return written ? 0 : -1;
}

__attribute__((constructor)) void OpenFromEnvironment()
{
    const char *path = std::getenv(HITRACE_STANDIN_FILE_ENV);
    if (path != nullptr && path[0] != '\0') {
        std::lock_guard<std::mutex> lock(g_mutex);
        (void)OpenLocked(path);
    }
}

__attribute__((destructor)) void CloseAtExit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    (void)EndLocked(true);
}

}  // namespace

HITRACE_EXPORT void OH_HiTrace_StartTrace(const char *name)
{
    if (g_taking.load(std::memory_order_relaxed)) {
        Record(Phase::kBegin, name, 0);
    }
}

HITRACE_EXPORT void OH_HiTrace_FinishTrace(void)
{
    if (g_taking.load(std::memory_order_relaxed)) {
        Record(Phase::kEnd, nullptr, 0);
    }
}

HITRACE_EXPORT void OH_HiTrace_CountTrace(const char *name, int64_t count)
{
    if (g_taking.load(std::memory_order_relaxed)) {
        Record(Phase::kCounter, name, count);
    }
}

HITRACE_EXPORT int HiTraceStandinOpen(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return OpenLocked(path);
}

HITRACE_EXPORT int HiTraceStandinFlush(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return EndLocked(false);
}

HITRACE_EXPORT int HiTraceStandinClose(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return EndLocked(true);
}
