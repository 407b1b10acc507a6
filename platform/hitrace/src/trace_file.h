// The trace file of the system-trace stand-in: a JSON object whose event
// array grows at each append and is closed after every one of them.
#ifndef ORVEX_STANDIN_HITRACE_TRACE_FILE_H
#define ORVEX_STANDIN_HITRACE_TRACE_FILE_H

#include <sys/types.h>

#include <string>

namespace hitrace_standin {

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile() { Close(); }
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    // Creates (or empties) the file and writes an empty trace into it; false
    // with errno set when it cannot.
    bool Open(const char *path);
    // Adds events, each written as ",<event>" (the first one's comma is
    // dropped), then the closing brackets; false with errno set on a failed
    // write, after which the file keeps what it held before.
    bool Append(const std::string &events);
    void Close();
    bool IsOpen() const { return fd >= 0; }

private:
    int fd = -1;
    off_t end = 0;  // where the closing brackets start
    bool holdsEvents = false;
};

}  // namespace hitrace_standin

#endif
