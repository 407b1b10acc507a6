// A trace in the Chrome trace-event JSON format read into threads and
// spans: what the timeline draws. Any such trace is read (the object with a
// "traceEvents" array, or the bare array): "B" and "E" events pair up per
// thread, the innermost open span closing first; "X" events carry their
// duration; "M" events named "thread_name" name the threads; other events
// are skipped. A span left open ends at the trace's last time.
#ifndef ORVEX_TIMELINE_TRACE_MODEL_H
#define ORVEX_TIMELINE_TRACE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex_timeline {

struct Thread {
    int64_t pid;
    int64_t tid;
    std::string name;  // "thread <tid>" when the trace names it not
};

struct Span {
    size_t thread;  // index into Trace::threads
    std::string name;
    double begin;  // microseconds, as the trace has them
    double end;
    int depth;  // spans of the same thread open around it
};

struct Trace {
    std::vector<Thread> threads;  // in the order the trace first mentions them
    std::vector<Span> spans;      // ordered by begin
};

// Both return false with the reason in *error.
bool ParseTrace(const std::string &json, Trace *trace, std::string *error);
bool ReadTrace(const std::string &path, Trace *trace, std::string *error);

}  // namespace orvex_timeline

#endif
