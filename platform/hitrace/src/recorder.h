// What a trace of the system-trace stand-in holds while it is taken: the
// events not yet written, the spans each thread has open, the threads named
// so far; and the file they go to.
#ifndef ORVEX_STANDIN_HITRACE_RECORDER_H
#define ORVEX_STANDIN_HITRACE_RECORDER_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hitrace/trace_standin.h"
#include "trace_file.h"

namespace hitrace_standin {

enum class Phase : char { kBegin = 'B', kEnd = 'E', kCounter = 'C', kThreadName = 'T', kProcessName = 'P' };

// Not thread-safe: the entry points hold one lock around every call.
class Recorder {
public:
    // Starts a trace into `path`, closing the current one first.
    bool Open(const char *path);
    bool Taking() const { return file.IsOpen(); }
    // One event of thread `tid` at `ns`. An end names the span it closes and
    // is dropped when the thread has none open.
    void Add(Phase phase, int32_t tid, int64_t ns, const char *name, int64_t value);
    bool Flush();
    bool Close();
    // In a forked child: the parent's trace is dropped unwritten.
    void Forget();

private:
    static constexpr size_t kNameBytes = HITRACE_STANDIN_NAME_MAX + 1;
    // Events are written out in batches of this many.
    static constexpr size_t kBatch = 4096;

    struct Event {
        int64_t ns;
        int64_t value;
        int32_t tid;
        Phase phase;
        char name[kNameBytes];
    };
    using Name = std::string;

    void Push(Phase phase, int32_t tid, int64_t ns, const char *name, int64_t value);
    void AppendEvent(const Event &e, std::string *out) const;

    TraceFile file;
    int32_t pid = 0;
    std::vector<Event> pending;
    std::unordered_map<int32_t, std::vector<Name>> openSpans;
    std::unordered_set<int32_t> namedThreads;
};

}  // namespace hitrace_standin

#endif
