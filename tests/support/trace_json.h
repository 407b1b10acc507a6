// A trace file of the system-trace stand-in read back as the Chrome
// trace-event format defines it: a JSON object with a "traceEvents" array;
// "B" opens a span on its (pid, tid), "E" closes that thread's innermost
// open span, "C" sets a counter from args.value, "M" names the process
// ("process_name") or a thread ("thread_name") in args.name; ts in
// microseconds. A thread's events are taken in the order the file lists
// them.
#ifndef ORVEX_TEST_TRACE_JSON_H
#define ORVEX_TEST_TRACE_JSON_H

#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvex_test {

struct TraceSpan {
    int64_t tid;
    std::string name;
    double begin;
    double end;
    int depth;  // spans of the same thread open around it
};

struct TraceCounter {
    int64_t tid;
    std::string name;
    double ts;
    int64_t value;
};

struct TraceRead {
    // Empty when the file is a well-formed trace: JSON, every "E" closing a
    // span its thread opened, with the same name and no earlier time.
    std::string fault;
    std::vector<TraceSpan> spans;  // in the order they closed
    std::vector<TraceSpan> open;   // opened and never closed (end = begin)
    std::vector<TraceCounter> counters;
    std::map<int64_t, std::string> threadNames;
    std::string processName;
    int64_t pid = -1;
};

inline TraceRead ReadTraceFile(const std::string &path)
{
    TraceRead r;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.fault = "cannot read " + path;
        return r;
    }
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const std::exception &e) {
        r.fault = std::string("not JSON: ") + e.what();
        return r;
    }
    if (!doc.is_object() || !doc.contains("traceEvents") || !doc["traceEvents"].is_array()) {
        r.fault = "no traceEvents array";
        return r;
    }
    std::map<int64_t, std::vector<TraceSpan>> stacks;
    for (const nlohmann::json &e : doc["traceEvents"]) {
        const std::string ph = e.value("ph", "");
        const int64_t pid = e.value("pid", int64_t{-1});
        if (r.pid == -1) {
            r.pid = pid;
        } else if (pid != r.pid) {
            r.fault = "events of two processes";
            return r;
        }
        const int64_t tid = e.value("tid", int64_t{-1});
        const std::string name = e.value("name", "");
        if (ph == "M") {
            const std::string value = e.at("args").at("name").get<std::string>();
            if (name == "thread_name") {
                r.threadNames[tid] = value;
            } else if (name == "process_name") {
                r.processName = value;
            }
            continue;
        }
        const double ts = e.at("ts").get<double>();
        std::vector<TraceSpan> &stack = stacks[tid];
        if (ph == "B") {
            stack.push_back(TraceSpan{tid, name, ts, ts, static_cast<int>(stack.size())});
        } else if (ph == "E") {
            if (stack.empty() || stack.back().name != name || ts < stack.back().begin) {
                r.fault = "an end of '" + name + "' on thread " + std::to_string(tid) + " that closes no such span";
                return r;
            }
            stack.back().end = ts;
            r.spans.push_back(stack.back());
            stack.pop_back();
        } else if (ph == "C") {
            r.counters.push_back(TraceCounter{tid, name, ts, e.at("args").at("value").get<int64_t>()});
        } else {
            r.fault = "an event of phase '" + ph + "'";
            return r;
        }
    }
    for (const auto &thread : stacks) {
        r.open.insert(r.open.end(), thread.second.begin(), thread.second.end());
    }
    return r;
}

}  // namespace orvex_test

#endif
