// The reference raw2x kernel at 4000 x 3000 through the runtime, launched
// as the OpenCL raw2x object launches it (no local size of its own, so the
// tuned table decides), under three tuned files in one run:
//
//   BM_Raw2x/tuned     the host root's tuned file, written by orvex_tune
//   BM_Raw2x/default   an empty file: the implementation chooses (baseline)
//   BM_Raw2x/worst     an entry for the slowest candidate of a sweep made at
//                      start-up (a discarded and five timed rounds over
//                      every candidate, the median of each)
//
// One iteration is a launch and the wait for it, in wall time; the label
// says which local size ran. Compare tuned and worst with default, with the
// repetitions interleaved so that the machine's load falls on all three:
//   tune_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//              --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host_sim/host_sim.h"
#include "job.h"
#include "log_router.h"
#include "orvex/gpu/opencl_interface.h"
#include "report.h"
#include "runtime_session.h"
#include "selection.h"
#include "tuned_file.h"

namespace {

using namespace orvex_tune;

const std::string kProgram = std::string(ORVEX_CL_ASSET_DIR) + "orvexV3.bin";
const std::string kTunedFile = std::string(ORVEX_CL_ASSET_DIR) + "orvex_opencl_optimized.conf";
constexpr const char *kKernel = "orvex_raw2yuv_nv12";

struct Setup {
    ~Setup()
    {
        unlink(emptyConf.c_str());
        unlink(worstConf.c_str());
    }
    bool ok = false;
    std::string error;
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t allocator{};
    Job job;
    std::string tunedLocal = "default";  // the host root's entry for the kernel
    std::string worstLocal;
    std::string emptyConf;
    std::string worstConf;
};

bool LoadJob(Setup &s)
{
    std::string text;
    std::vector<Job> jobs;
    if (!ReadWholeFile(ORVEX_TUNE_RAW2X_JOBS, &text, &s.error) ||
        !ParseJobText(text, ORVEX_TUNE_RAW2X_JOBS, &jobs, &s.error)) {
        return false;
    }
    for (const Job &j : jobs) {
        if (j.name == kKernel) {
            s.job = j;
            return true;
        }
    }
    s.error = std::string("no job for ") + kKernel;
    return false;
}

// The router keeps the runtime's profiling lines off the terminal.
bool FindWorst(Setup &s, LogRouter &)
{
    RuntimeSession session(&s.allocator, false);
    if (!session.Start(kProgram, &s.error) || !session.PrepareArgs(s.job, &s.error)) {
        return false;
    }
    const std::vector<Candidate> candidates =
        MakeCandidates(session.AvailableLocalSizes(s.job.global), s.job.global.size());
    MeasureSettings settings;
    settings.runs = 5;
    settings.pruneFactor = 0;
    std::vector<CandidateResult> results;
    const RunOnce run = [&](const Candidate &c, double *micros) { return session.Run(s.job, c, micros); };
    const Progress progress = [](int round, int, size_t i, size_t count, const CandidateResult &) {
        if (i + 1 == count) {
            std::fprintf(stderr, "finding the worst candidate: round %d done\n", round);
        }
    };
    if (!MeasureCandidates(candidates, settings, run, progress, &results, &s.error)) {
        return false;
    }
    const Decision d = Decide(results, 0);
    if (results[d.worstIndex].candidate.local.empty()) {
        s.error = "the implementation's choice is the slowest: no worst local size to compare";
        return false;
    }
    s.worstLocal = SizesText(results[d.worstIndex].candidate.local);
    std::string text;
    if (!FormatTunedText({EntryOf(kKernel, results[d.worstIndex].candidate)}, &text, &s.error)) {
        return false;
    }
    std::ofstream(s.worstConf) << text;
    return true;
}

Setup &Shared()
{
    static Setup s;
    static bool done = false;
    if (done) {
        return s;
    }
    done = true;
    s.allocator = s.host.Allocator();
    const std::string dir = "/tmp/orvex_tune_bench." + std::to_string(getpid());
    s.emptyConf = dir + ".empty.conf";
    s.worstConf = dir + ".worst.conf";
    std::ofstream(s.emptyConf) << "";
    std::string text;
    std::vector<TunedEntry> entries;
    if (!LoadJob(s) || !ReadWholeFile(kTunedFile, &text, &s.error) || !ParseTunedText(text, &entries, &s.error)) {
        return s;
    }
    for (const TunedEntry &e : entries) {
        if (e.name == kKernel) {
            s.tunedLocal.clear();
            for (const int32_t v : e.local) {
                s.tunedLocal += (s.tunedLocal.empty() ? "" : "x") + std::to_string(v);
            }
        }
    }
    // The runtime's messages (a line per tuned launch among them) are kept
    // off the terminal for the whole run.
    static LogRouter router(false);
    s.ok = FindWorst(s, router);
    return s;
}

void RunWith(benchmark::State &state, const std::string &conf, const std::string &label)
{
    Setup &s = Shared();
    if (!s.ok) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    if (!InitOpencl(&s.allocator, kProgram, conf)) {
        state.SkipWithError("the runtime could not be brought up");
        return;
    }
    JobArgs args(&s.allocator, false);
    std::string error;
    if (!args.Prepare(s.job, &error)) {
        DestroyOpencl();
        state.SkipWithError(error.c_str());
        return;
    }
    VXC::OpenCL *cl = GetOpenCL();
    const VXC::OpenCL::WorkGroup wg{s.job.global.size(), 0, nullptr, s.job.global.data(), nullptr};
    // One launch outside the timing: the driver builds its code for the
    // local size on first use.
    bool ok = cl->Call(kKernel, wg, args.Data(), args.Count()) && cl->Finish();
    for (auto _ : state) {
        ok = ok && cl->Call(kKernel, wg, args.Data(), args.Count()) && cl->Finish();
    }
    DestroyOpencl();
    if (!ok) {
        state.SkipWithError("the kernel failed");
        return;
    }
    state.SetLabel(label);
}

void BM_Raw2x_Tuned(benchmark::State &state)
{
    RunWith(state, kTunedFile, "local " + Shared().tunedLocal);
}
void BM_Raw2x_Default(benchmark::State &state)
{
    RunWith(state, Shared().emptyConf, "local default");
}
void BM_Raw2x_Worst(benchmark::State &state)
{
    RunWith(state, Shared().worstConf, "local " + Shared().worstLocal);
}

BENCHMARK(BM_Raw2x_Tuned)->Name("BM_Raw2x/tuned")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Raw2x_Default)->Name("BM_Raw2x/default")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Raw2x_Worst)->Name("BM_Raw2x/worst")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
