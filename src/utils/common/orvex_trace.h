// Spans and counters of the system trace, on the thread that runs them:
//     ORVEX_TRACE_SPAN("orvex.copy.band");       // until the end of the scope
//     ORVEX_TRACE_COUNT("orvex.frame.bytes", n);  // the counter's new value
//     ok = ORVEX_TRACED("orvex.raw2x", Call());   // a call's value, the call in a span
// Names are string literals: short, stable, "orvex." and the stage, what a
// person searches for in a trace viewer. Each is one call into the
// platform's trace library, which returns at once while no trace is taken;
// a build with ORVEX_TRACE off (ORVEX_TRACE_OFF defined) has none of them,
// and a counter's value is then not even evaluated.
#ifndef ORVEX_TRACE_H
#define ORVEX_TRACE_H

#ifndef ORVEX_TRACE_OFF

#include <cstdint>

#include "hitrace/trace.h"

namespace orvex_trace {

class ScopedSpan {
public:
    explicit ScopedSpan(const char *name) { OH_HiTrace_StartTrace(name); }
    ~ScopedSpan() { OH_HiTrace_FinishTrace(); }
    ScopedSpan(const ScopedSpan &) = delete;
    ScopedSpan &operator=(const ScopedSpan &) = delete;
};

}  // namespace orvex_trace

#define ORVEX_TRACE_JOIN_(a, b) a##b
#define ORVEX_TRACE_JOIN(a, b) ORVEX_TRACE_JOIN_(a, b)
// `"" name ""` compiles for a string literal only.
#define ORVEX_TRACE_SPAN(name) const ::orvex_trace::ScopedSpan ORVEX_TRACE_JOIN(orvexTraceSpan_, __LINE__)("" name "")
#define ORVEX_TRACE_COUNT(name, value) OH_HiTrace_CountTrace("" name "", static_cast<int64_t>(value))
#define ORVEX_TRACED(name, expr) \
    ([&] {                       \
        ORVEX_TRACE_SPAN(name);  \
        return (expr);           \
    }())

#else

#define ORVEX_TRACE_SPAN(name) static_assert(sizeof("" name "") > 1, "a span has a name")
#define ORVEX_TRACE_COUNT(name, value) static_cast<void>(sizeof("" name "") + sizeof(value))
#define ORVEX_TRACED(name, expr) (static_cast<void>(sizeof("" name "")), (expr))

#endif

#endif
