// The frame a trace-cost runner module runs: its entries, which
// trace_cost_bench finds by name in each of the two modules it opens (one
// linked with liborvexV3.so, one with the copy built without trace calls).
#ifndef ORVEX_BENCH_TRACE_COST_FRAME_H
#define ORVEX_BENCH_TRACE_COST_FRAME_H

extern "C" {
// Initialises the library with a host of its own and one 4000 x 3000 session
// and runs a first frame, once; 0 or that frame's status.
typedef int (*TraceCostSetUp)(void);
// Turns burst mode on (non-zero) or off; 0 or the library's refusal.
typedef int (*TraceCostBurst)(int burst);
// One frame through Session::Process: its milliseconds, or a negative value
// when it failed.
typedef double (*TraceCostFrame)(void);
}

#define ORVEX_TRACE_COST_SET_UP "OrvexTraceCostSetUp"
#define ORVEX_TRACE_COST_BURST "OrvexTraceCostBurst"
#define ORVEX_TRACE_COST_FRAME "OrvexTraceCostFrame"

#endif
