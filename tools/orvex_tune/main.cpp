// orvex_tune: measures the local work sizes of OpenCL kernels through the
// GPU runtime and writes the tuned work-size file the runtime reads.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "chart.h"
#include "host_sim/host_sim.h"
#include "job.h"
#include "log_router.h"
#include "options.h"
#include "readback.h"
#include "report.h"
#include "run_trace.h"
#include "runtime_session.h"
#include "selection.h"
#include "tuned_file.h"
#include "utils/common/orvex_trace.h"

namespace {

using namespace orvex_tune;

// Bad input (options, job file, kernel names, sizes, an existing file to
// update) and failures while running get different codes.
constexpr int kBadInput = 2;
constexpr int kFailed = 1;

// Hands the code back, so a caller can report and leave in one return statement.
int Fail(int code, const std::string &message)
{
    std::fprintf(stderr, "orvex_tune: %s\n", message.c_str());
    return code;
}

// The temporary file while it exists, for the signal handler: a tuning run
// stopped with ^C (or by a closed pipe) leaves nothing beside the output.
char g_tempPath[4096];

// Uses just unlink, signal and raise, which POSIX allows inside a signal handler; stdio or
// std::string would not be. Restoring the default action and raising the signal again makes the
// process die of that signal, so a calling shell sees an interrupted run and not an ordinary exit
// code.
void RemoveTempAndDie(int sig)
{
    if (g_tempPath[0] != '\0') {
        unlink(g_tempPath);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The path is copied before the handlers are installed, so the handler cannot meet a half-written
// one. The extra byte in the copy is the terminating null: a path of 4095 characters just fits,
// and a longer one is not stored, which leaves the handler nothing to unlink.
void WatchTemp(const std::string &path)
{
    if (path.size() < sizeof g_tempPath) {
        std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        std::signal(sig, RemoveTempAndDie);
    }
}

// A failure inside the runtime, with what the runtime said last.
int FailInRuntime(LogRouter &router, const std::string &message)
{
    std::fprintf(stderr, "orvex_tune: %s\n", message.c_str());
    for (const LogLine &line : router.TakeRecent()) {
        // Level 6 is an error; two letters are enough because TakeRecent hands over warnings and
        // errors only.
        std::fprintf(stderr, "  runtime %s: %s\n", line.level >= 6 ? "E" : "W", line.message.c_str());
    }
    return kFailed;
}

// The jobs to run: the job file's (all, or those named), then --kernel's.
bool CollectJobs(const Options &o, std::vector<Job> *jobs, std::string *error)
{
    std::vector<Job> fromFile;
    if (!o.jobFile.empty()) {
        std::string text;
        if (!ReadWholeFile(o.jobFile, &text, error) || !ParseJobText(text, o.jobFile, &fromFile, error)) {
            return false;
        }
    }
    std::vector<Job> all;
    if (o.names.empty()) {
        all = fromFile;
    }
    // Named jobs run in the order of the command line, not of the file. The inner loop does not
    // stop at the first match, so a name with two lines in the file adds both and the duplicate
    // check below reports it.
    for (const std::string &name : o.names) {
        bool found = false;
        for (const Job &j : fromFile) {
            if (j.name == name) {
                all.push_back(j);
                found = true;
            }
        }
        if (!found) {
            *error = "unknown kernel '" + name + "': no job for it in " + o.jobFile;
            return false;
        }
    }
    for (const std::string &spec : o.kernelSpecs) {
        Job j;
        std::string why;
        if (!ParseJob(spec, &j, &why)) {
            *error = "--kernel '" + spec + "': " + why;
            return false;
        }
        all.push_back(j);
    }
    // Reports, fresh entries and the merge with the old file all go by kernel name, so a name may
    // occur once. This catches a repeated line in the job file, a name given twice, and a --kernel
    // job that repeats one taken from the file.
    std::set<std::string> names;
    for (const Job &j : all) {
        if (!names.insert(j.name).second) {
            *error = "kernel '" + j.name + "' is to be tuned twice";
            return false;
        }
    }
    // ParseOptions insists on a job file or a --kernel, and each --kernel adds a job or fails, so
    // this is reached only with a job file that holds no jobs. That is why the message can name
    // the file.
    if (all.empty()) {
        *error = "no kernels to tune in " + o.jobFile;
        return false;
    }
    *jobs = std::move(all);
    return true;
}

// Progress on standard error: on a terminal one line rewritten after each
// launch, otherwise a line per round.
class ProgressLine {
public:
    explicit ProgressLine(bool quiet) : quiet(quiet), tty(isatty(STDERR_FILENO) == 1) {}

    void Candidate(const std::string &kernel, int round, int rounds, size_t index, size_t count,
                   const CandidateResult &r, const std::string &best)
    {
        // Without a terminal only the last candidate of a round passes: of 12 candidates, index 11
        // prints the line for the whole round.
        if (quiet || (!tty && index + 1 < count) || (tty && r.status != CandidateStatus::kMeasured)) {
            return;
        }
        char line[256];
        if (!tty) {
            // The count of rounds includes warm-up round 0, hence the minus one: with 6 rounds the
            // last one reads "round 5/5".
            std::snprintf(line, sizeof line, "%s: %s done, best so far %s", kernel.c_str(),
                          round == 0 ? "warm-up round"
                                     : ("round " + std::to_string(round) + "/" + std::to_string(rounds - 1)).c_str(),
                          best.c_str());
            std::fprintf(stderr, "%s\n", line);
            return;
        }
        const char *status = r.status == CandidateStatus::kFailed   ? "refused by the driver"
                             : r.status == CandidateStatus::kPruned ? "pruned"
                                                                    : "";
        std::snprintf(line, sizeof line, "%s: %s candidate %zu/%zu %-12s %10.3f ms %-21s best %s", kernel.c_str(),
                      round == 0 ? "warm-up"
                                 : ("run " + std::to_string(round) + "/" + std::to_string(rounds - 1)).c_str(),
                      index + 1, count, CandidateText(r.candidate).c_str(), r.median / 1000.0, status, best.c_str());
        // The carriage return and the erase sequence clear the previous text, so a shorter line
        // leaves no remains of a longer one. No newline is written here; Done ends the line once
        // the kernel is finished.
        std::fprintf(stderr, "\r\033[K%s", line);
        std::fflush(stderr);
    }
    void Done()
    {
        if (!quiet && tty) {
            std::fprintf(stderr, "\n");
        }
    }
    void Say(const std::string &text)
    {
        if (!quiet) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }

private:
    bool quiet;
    bool tty;
};

// Measures one job and fills its report. The arguments are prepared once and stay in the session,
// so every launch of every candidate runs over the same buffers. MeasureCandidates drives the work
// through two callbacks: run launches a candidate, told shows the progress.
bool TuneJob(RuntimeSession &session, const Job &job, const Options &o, LogRouter &router, ProgressLine &progress,
             KernelReport *report, std::string *error)
{
    if (!session.PrepareArgs(job, error)) {
        return false;
    }
    // The session returns the sizes as one flat list, which is cut by the number of global sizes:
    // for a two-dimensional job 8, 8, 16, 8 becomes 8x8 and 16x8, and with the implementation's
    // choice in front that makes three candidates.
    const std::vector<orvex_tune::Candidate> candidates =
        MakeCandidates(session.AvailableLocalSizes(job.global), job.global.size());
    progress.Say("tuning " + job.name + " at " + SizesText(job.global) + ": " + std::to_string(candidates.size()) +
                 " candidates, " + std::to_string(o.measure.warmups) + " warm-up + " + std::to_string(o.measure.runs) +
                 " timed runs each, in rounds");
    std::string lastRefusal;
    const RunOnce run = [&](const orvex_tune::Candidate &c, double *micros) {
        // A refused launch is an outcome here, not an error to show.
        ORVEX_TRACE_SPAN("tune.launch");
        const bool ok = session.Run(job, c, micros);
        // Taken after successful launches too, because the call clears the stored text: an old
        // message can then not be passed off as the reason for a later refusal.
        const std::string why = router.TakeLastError();
        if (!ok) {
            lastRefusal = why;
        }
        return ok;
    };
    const Progress told = [&](int round, int rounds, size_t i, size_t count, const CandidateResult &r) {
        std::string best = "-";
        // The warm-up round has no timed runs to compare, so a dash stands in for the best. From
        // round 1 on the best is worked out anew at each call, from the same results vector that
        // MeasureCandidates is given below.
        if (round > 0) {
            const Decision d = Decide(report->results, o.marginPercent);
            const CandidateResult &b = report->results[d.bestIndex];
            char text[64];
            std::snprintf(text, sizeof text, "%s %.3f ms", CandidateText(b.candidate).c_str(), b.median / 1000.0);
            best = text;
        }
        progress.Candidate(job.name, round, rounds, i, count, r, best);
        if (r.status == CandidateStatus::kFailed && o.verbose) {
            std::fprintf(stderr, "\n  %s\n", lastRefusal.c_str());
        }
    };
    report->name = job.name;
    report->global = job.global;
    const bool ok = MeasureCandidates(candidates, o.measure, run, told, &report->results, error);
    progress.Done();
    // Measuring fails only when the implementation's choice cannot run, so the last refusal is
    // added as the likely reason, if the runtime gave one.
    if (!ok) {
        *error = "kernel '" + job.name + "': " + *error + (lastRefusal.empty() ? "" : ": " + lastRefusal);
        return false;
    }
    report->decision = Decide(report->results, o.marginPercent);
    return true;
}

// Everything that can be refused cheaply is checked first: jobs, chart support, the old file, the
// output and the trace. Then come bring-up, measuring, the table and chart, and last the tuned
// file, which is written under a temporary name, read back and only then committed. Returns the
// exit code of the process.
int Run(const Options &o)
{
    std::vector<Job> jobs;
    std::string error;
    if (!CollectJobs(o, &jobs, &error)) {
        return Fail(kBadInput, error);
    }
    if (!o.chart.empty() && !ChartSupported()) {
        return Fail(kBadInput, "--chart: this build of the tool has no PNG support");
    }
    std::vector<TunedEntry> kept;
    // With --update and no output file yet, kept stays empty and the run goes on as if the option
    // had not been given.
    if (o.update && access(o.output.c_str(), F_OK) == 0) {
        std::string text;
        if (!ReadWholeFile(o.output, &text, &error)) {
            return Fail(kBadInput, error);
        }
        // An old file that does not parse stops the run, since going on would replace it and lose
        // the entries the user asked to keep.
        if (!ParseTunedText(text, &kept, &error)) {
            return Fail(kBadInput, "cannot update '" + o.output + "', which the runtime would not read (" + error +
                                       "); fix it or write it without --update");
        }
    }
    // The temporary file is made first: an unwritable output is found
    // before minutes of measuring.
    AtomicFile out;
    if (!out.Open(o.output, &error)) {
        return Fail(kBadInput, error);
    }
    WatchTemp(out.TempPath());
    // A run that stops early still leaves a complete trace: the rest is
    // written at exit.
    if (!o.trace.empty() && !orvex_tools::StartRunTrace(o.trace, &error)) {
        return Fail(kBadInput, error);
    }

    // Has to exist before the session starts, so that the messages of the bring-up are already
    // taken over and can explain a failed start.
    LogRouter router(o.verbose);
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t hostAllocator = host.Allocator();
    ProgressLine progress(o.quiet);
    std::vector<KernelReport> reports;
    {
        // The block ends the session before the read-back brings up a runtime of its own. The host
        // and its allocator are declared outside because the session and the read-back both use
        // them.
        RuntimeSession session(&hostAllocator, o.plainBuffers);
        bool started = false;
        {
            ORVEX_TRACE_SPAN("tune.bringup");
            started = session.Start(o.program, &error);
        }
        if (!started) {
            return FailInRuntime(router, error);
        }
        // All names are looked up before the first job is measured, so a misspelt last job does
        // not cost the time of those before it.
        for (const Job &j : jobs) {
            if (!session.HasKernel(j.name)) {
                return Fail(kBadInput, "unknown kernel '" + j.name + "': not in program '" + o.program + "'");
            }
        }
        for (const Job &j : jobs) {
            KernelReport report;
            ORVEX_TRACE_SPAN("tune.job");
            if (!TuneJob(session, j, o, router, progress, &report, &error)) {
                return FailInRuntime(router, error);
            }
            reports.push_back(std::move(report));
        }
    }

    // The table goes to standard output and progress to standard error, so the table can be
    // redirected alone. It is printed before any file is written, so the measurements are seen
    // even when a later step fails.
    std::fputs(FormatTable(reports, o.marginPercent, o.verbose).c_str(), stdout);
    std::fflush(stdout);
    // The chart is a side product: failing to write it loses no tuning.
    bool chartFailed = false;
    if (!o.chart.empty()) {
        if (WriteChart(o.chart, reports, &error)) {
            progress.Say("chart written to " + o.chart);
        } else {
            Fail(kFailed, error);
            chartFailed = true;
        }
    }

    // Holds every kernel measured, also those that earned no entry, so the merge can tell them
    // from kernels not tuned now. If the old file has entries for A and B and only A is measured,
    // without beating the margin, A's old entry goes and B's stays.
    std::set<std::string> tuned;
    std::vector<TunedEntry> fresh;
    for (const KernelReport &k : reports) {
        tuned.insert(k.name);
        if (k.decision.writeEntry) {
            fresh.push_back(EntryOf(k.name, k.results[k.decision.bestIndex].candidate));
        }
    }
    const std::vector<TunedEntry> entries = MergeTuned(kept, tuned, fresh);
    std::string text;
    if (!FormatTunedText(entries, &text, &error) || !out.Write(text, &error)) {
        return Fail(kFailed, error);
    }
    // Read back before the file takes the output's name, so that a file
    // the runtime refuses never replaces a good one.
    bool readBack = false;
    {
        ORVEX_TRACE_SPAN("tune.readback");
        readBack = ReadBackThroughRuntime(&hostAllocator, o.program, out.TempPath(), entries, router, &error);
    }
    if (!readBack) {
        return FailInRuntime(router, error);
    }
    if (!out.Commit(&error)) {
        return Fail(kFailed, error);
    }
    // The handler tests this first character, so from here on a signal unlinks nothing.
    g_tempPath[0] = '\0';  // now the output's name
    progress.Say("wrote " + std::to_string(entries.size()) + " entries to " + o.output +
                 " (read back through the runtime)");
    // The tuned file is already in place here: a trace that cannot be finished changes the exit
    // code, not the result.
    if (!o.trace.empty() && !orvex_tools::EndRunTrace(o.trace, &error)) {
        return Fail(kFailed, error);
    }
    // A chart that could not be written shows up only now, after the tuned file has been
    // committed.
    return chartFailed ? kFailed : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Nothing is put between the two parts, so the directory macro has to end in a slash.
    const std::string defaultProgram = std::string(ORVEX_CL_ASSET_DIR) + "orvexV3.bin";
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, defaultProgram, &options, &error)) {
        case ParseResult::kHelp:
            // Help that was asked for goes to standard output with code 0; after a bad command
            // line the same text follows the error on standard error.
            std::fputs(HelpText(defaultProgram).c_str(), stdout);
            return 0;
        case ParseResult::kError:
            std::fprintf(stderr, "orvex_tune: %s\n\n%s", error.c_str(), HelpText(defaultProgram).c_str());
            return kBadInput;
        case ParseResult::kRun:
            break;
    }
    // Containers of the tool may run out of memory; say so and stop.
    try {
        return Run(options);
    } catch (const std::bad_alloc &) {
        return Fail(kFailed, "out of memory");
    }
}
