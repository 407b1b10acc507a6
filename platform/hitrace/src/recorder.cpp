/*
 * Collects trace events in memory and writes them to the trace file as JSON text in batches. Add
 * puts a thread's name ahead of its first event and keeps a stack of open span names per thread,
 * so that an end can carry the name of its begin. Push stores the event in the pending list, and
 * Flush turns that list into text and empties it. Open has to come first, since it sets the
 * process id that every written event carries.
 */
#include "recorder.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "json_text.h"

namespace hitrace_standin {

namespace {

// Microseconds with the nanoseconds as decimals.
void AppendMicros(std::string *out, int64_t ns)
{
    char text[32];
    // The remainder is padded to three digits: 1234567 ns becomes 1234.567 and 5 ns becomes 0.005.
    std::snprintf(text, sizeof text, "%" PRId64 ".%03d", ns / 1000, static_cast<int>(ns % 1000));
    out->append(text);
}

void AppendIds(std::string *out, int32_t pid, int32_t tid)
{
    char text[48];
    std::snprintf(text, sizeof text, ",\"pid\":%d,\"tid\":%d", static_cast<int>(pid), static_cast<int>(tid));
    out->append(text);
}

}  // namespace

bool Recorder::Open(const char *path)
{
    Close();
    pending.clear();
    // Spans left open by the previous trace are forgotten, so their later ends find an empty stack
    // in Add and are dropped.
    openSpans.clear();
    namedThreads.clear();
    if (!file.Open(path)) {
        return false;
    }
    pid = static_cast<int32_t>(getpid());
    pending.reserve(kBatch);
    Push(Phase::kProcessName, pid, 0, program_invocation_short_name, 0);
    return true;
}

void Recorder::Add(Phase phase, int32_t tid, int64_t ns, const char *name, int64_t value)
{
    // The insert succeeds only for a thread's first event in this trace. The name is read from the
    // calling thread, so Add must run on the thread that tid stands for.
    if (namedThreads.insert(tid).second) {
        char threadName[16] = {};
        prctl(PR_GET_NAME, threadName, 0, 0, 0);
        Push(Phase::kThreadName, tid, ns, threadName, 0);
    }
    std::vector<Name> &open = openSpans[tid];
    Name closed;
    if (phase == Phase::kBegin) {
        open.emplace_back(name);
    } else if (phase == Phase::kEnd) {
        if (open.empty()) {
            return;
        }
        // The name is moved out before the pop destroys its slot; closed then keeps it alive until
        // Push has copied it.
        closed.swap(open.back());
        open.pop_back();
        name = closed.c_str();
    }
    Push(phase, tid, ns, name, value);
}

void Recorder::Push(Phase phase, int32_t tid, int64_t ns, const char *name, int64_t value)
{
    pending.emplace_back();
    Event &e = pending.back();
    e.ns = ns;
    e.value = value;
    e.tid = tid;
    e.phase = phase;
    CopyName(e.name, sizeof e.name, name);
    if (pending.size() >= kBatch) {
        (void)Flush();
    }
}

void Recorder::AppendEvent(const Event &e, std::string *out) const
{
    // Each event brings its own leading comma, so the array must already hold an element before
    // it.
    out->append(",\n{\"ph\":");
    switch (e.phase) {
        case Phase::kThreadName:
        case Phase::kProcessName:
            out->append(e.phase == Phase::kThreadName ? "\"M\",\"name\":\"thread_name\""
                                                      : "\"M\",\"name\":\"process_name\"");
            AppendIds(out, pid, e.phase == Phase::kThreadName ? e.tid : 0);
            out->append(",\"args\":{\"name\":");
            AppendJsonString(out, e.name);
            out->append("}}");
            return;
        case Phase::kBegin:
        case Phase::kEnd:
        case Phase::kCounter:
            break;
    }
    // The enum values of these three phases are the letters the format expects, so they are
    // written as they are. The two naming phases have returned above because both are written as
    // "M".
    const char phase[] = {'"', static_cast<char>(e.phase), '"', '\0'};
    out->append(phase);
    out->append(",\"name\":");
    AppendJsonString(out, e.name);
    AppendIds(out, pid, e.tid);
    out->append(",\"ts\":");
    AppendMicros(out, e.ns);
    if (e.phase == Phase::kCounter) {
        char args[48];
        std::snprintf(args, sizeof args, ",\"args\":{\"value\":%" PRId64 "}", e.value);
        out->append(args);
    }
    out->push_back('}');
}

bool Recorder::Flush()
{
    if (!file.IsOpen()) {
        return true;
    }
    std::string text;
    text.reserve(pending.size() * 96);
    for (const Event &e : pending) {
        AppendEvent(e, &text);
    }
    // A batch that cannot be written is lost, not kept to grow without end.
    pending.clear();
    return file.Append(text);
}

bool Recorder::Close()
{
    const bool written = Flush();
    // Closing the file may change errno, and the caller should see the reason the flush failed.
    const int saved = errno;
    file.Close();
    errno = saved;
    return written;
}

void Recorder::Forget()
{
    pending.clear();
    openSpans.clear();
    namedThreads.clear();
    file.Close();
}

}  // namespace hitrace_standin
