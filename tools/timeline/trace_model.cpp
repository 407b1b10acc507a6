/*
 * Reads trace-event JSON into threads and spans with nesting depths. ParseTrace hands the events
 * to a Reader in file order: complete spans are stored at once, while begin and end marks are
 * collected per thread. Pairing has to wait until all events are in, because marks may come out of
 * time order and open spans are closed at the last time seen. Depths come last, as they need the
 * full set of spans, and that step also puts the spans in the order the layout relies on.
 */
#include "trace_model.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace orvex_timeline {

namespace {

using Json = nlohmann::json;
using ThreadKey = std::pair<int64_t, int64_t>;

// A pid or tid: a number, or a string of digits as some writers give it.
bool IdOf(const Json &event, const char *key, int64_t *id)
{
    // A missing id counts as 0, so events without a tid share one thread per pid. Other types,
    // such as fractions, fail and the event is dropped.
    const auto it = event.find(key);
    if (it == event.end()) {
        *id = 0;
        return true;
    }
    if (it->is_number_integer()) {
        *id = it->get<int64_t>();
        return true;
    }
    if (it->is_string()) {
        const std::string &text = it->get_ref<const std::string &>();
        char *end = nullptr;
        *id = std::strtoll(text.c_str(), &end, 10);
        // The whole string must be consumed: "12" passes, "12a" does not. Empty text needs its own
        // test, since parsing stops at its terminator too.
        return !text.empty() && *end == '\0';
    }
    return false;
}

// A number given as a string is not converted but yields the fallback.
double NumberOr(const Json &event, const char *key, double fallback)
{
    const auto it = event.find(key);
    return it != event.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string StringOr(const Json &event, const char *key)
{
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Collects one trace. Add is called for the events, then PairMarks once, then SetDepths once.
// marks has one list per entry of trace.threads, at the same index.
struct Reader {
    Trace trace;
    std::map<ThreadKey, size_t> index;
    // The thread's events in the order of the file, sorted by time later.
    struct Mark {
        double ts;
        // Breaks ties between equal times, as std::sort does not keep the order of equals and a
        // begin could swap with its end.
        size_t order;
        char phase;
        std::string name;
    };
    std::vector<std::vector<Mark>> marks;
    // The latest time of any mark or span end; final only when all events have been added.
    double lastTime = 0.0;
    size_t order = 0;

    // Finds the thread or creates it with a default name, growing marks along with trace.threads.
    size_t ThreadOf(int64_t pid, int64_t tid)
    {
        const auto found = index.find({pid, tid});
        if (found != index.end()) {
            return found->second;
        }
        trace.threads.push_back(Thread{pid, tid, "thread " + std::to_string(tid)});
        marks.emplace_back();
        index[{pid, tid}] = trace.threads.size() - 1;
        return trace.threads.size() - 1;
    }

    void Add(const Json &event)
    {
        const std::string phase = StringOr(event, "ph");
        int64_t pid = 0;
        int64_t tid = 0;
        if (phase.size() != 1 || !IdOf(event, "pid", &pid) || !IdOf(event, "tid", &tid)) {
            return;
        }
        const std::string name = StringOr(event, "name");
        if (phase[0] == 'M') {
            const auto args = event.find("args");
            if (name == "thread_name" && args != event.end() && args->is_object()) {
                const std::string threadName = StringOr(*args, "name");
                if (!threadName.empty()) {
                    // The name may come before the thread's first span, in which case it creates
                    // the thread. A later name replaces an earlier one.
                    trace.threads[ThreadOf(pid, tid)].name = threadName;
                }
            }
            return;
        }
        if (phase[0] != 'B' && phase[0] != 'E' && phase[0] != 'X') {
            return;
        }
        const double ts = NumberOr(event, "ts", -1.0);
        // A missing or non-numeric ts has become -1 and is dropped here with the negative ones.
        if (ts < 0.0) {
            return;
        }
        const size_t thread = ThreadOf(pid, tid);
        if (phase[0] == 'X') {
            // A missing or negative duration gives a span of no length.
            const double end = ts + std::max(0.0, NumberOr(event, "dur", 0.0));
            trace.spans.push_back(Span{thread, name, ts, end, 0});
            lastTime = std::max(lastTime, end);
            return;
        }
        marks[thread].push_back(Mark{ts, order++, phase[0], name});
        lastTime = std::max(lastTime, ts);
    }

    void PairMarks()
    {
        for (size_t t = 0; t < marks.size(); ++t) {
            std::vector<Mark> &m = marks[t];
            // By time; at one time in the file's order.
            std::sort(m.begin(), m.end(),
                      [](const Mark &a, const Mark &b) { return a.ts != b.ts ? a.ts < b.ts : a.order < b.order; });
            // A stack of pointers into m, which stay valid because m is not changed after the
            // sort.
            std::vector<const Mark *> open;
            for (const Mark &mark : m) {
                if (mark.phase == 'B') {
                    // Begins at 0 (a) and 5 (b) with ends at 8 and 10 give b 5-8 and a 0-10. An
                    // end's own name is not compared, and an end with nothing open is ignored.
                    open.push_back(&mark);
                } else if (!open.empty()) {
                    trace.spans.push_back(Span{t, open.back()->name, open.back()->ts, mark.ts, 0});
                    open.pop_back();
                }
            }
            for (const Mark *left : open) {
                trace.spans.push_back(Span{t, left->name, left->ts, lastTime, 0});
            }
        }
    }

    // Depths from containment, per thread: the same for B/E and X spans.
    void SetDepths()
    {
        // At equal begins the longer span comes first, so that it counts as the outer one.
        std::stable_sort(trace.spans.begin(), trace.spans.end(), [](const Span &a, const Span &b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
        });
        std::vector<std::vector<double>> ends(trace.threads.size());
        for (Span &s : trace.spans) {
            std::vector<double> &open = ends[s.thread];
            // Spans that ended by this begin are closed, touching ones included: 0-10, 2-5 and 5-8
            // get depths 0, 1 and 1.
            while (!open.empty() && open.back() <= s.begin) {
                open.pop_back();
            }
            s.depth = static_cast<int>(open.size());
            open.push_back(s.end);
        }
    }
};

}  // namespace

bool ParseTrace(const std::string &json, Trace *trace, std::string *error)
{
    // With exceptions turned off, bad input comes back as a discarded value, tested next.
    const Json doc = Json::parse(json, nullptr, false);
    if (doc.is_discarded()) {
        *error = "not JSON";
        return false;
    }
    const Json *events = &doc;
    if (doc.is_object()) {
        const auto it = doc.find("traceEvents");
        if (it == doc.end()) {
            *error = "no \"traceEvents\" in the JSON object";
            return false;
        }
        // Points into doc without copying, so doc must outlive the loop below.
        events = &*it;
    }
    if (!events->is_array()) {
        *error = "the trace events are not an array";
        return false;
    }
    Reader reader;
    // Array items that are not objects are skipped. An empty array succeeds with an empty trace,
    // and *trace is written only on success.
    for (const Json &event : *events) {
        if (event.is_object()) {
            reader.Add(event);
        }
    }
    reader.PairMarks();
    reader.SetDepths();
    *trace = std::move(reader.trace);
    return true;
}

bool ReadTrace(const std::string &path, Trace *trace, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read trace '" + path + "'";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ParseTrace's reason does not mention the file, so the path is put in front of it.
    if (!ParseTrace(text, trace, error)) {
        *error = "trace '" + path + "': " + *error;
        return false;
    }
    return true;
}

}  // namespace orvex_timeline
