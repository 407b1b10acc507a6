// Measuring candidates and choosing the tuned local size.
//
// The implementation's own choice (no local size) is always the first
// candidate. Candidates are measured in rounds: a warm-up round whose runs
// are discarded, then one round per timed run, each launching every
// candidate still in once. So a change of load on a shared machine falls
// on all candidates alike instead of on those measured while it lasted.
// A candidate's time is the median of its timed runs. After the first timed
// round, a candidate `pruneFactor` times slower than the fastest one of that
// round is dropped (it cannot win, and slow shapes are what make tuning
// long); the implementation's choice never is. A candidate the driver
// refuses to launch is recorded as failed. The fastest measured candidate
// becomes a tuned entry only when it beats the implementation's choice by
// the margin.
#ifndef ORVEX_TUNE_SELECTION_H
#define ORVEX_TUNE_SELECTION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvex_tune {

struct Candidate {
    std::vector<size_t> local;  // empty: the implementation chooses
};

enum class CandidateStatus { kMeasured, kPruned, kFailed };

struct CandidateResult {
    Candidate candidate;
    CandidateStatus status = CandidateStatus::kMeasured;
    std::vector<double> runs;  // timed runs in microseconds, warm-up excluded
    double median = 0;         // of runs (kPruned: of the one run taken)
};

struct MeasureSettings {
    int warmups = 1;
    int runs = 5;
    double pruneFactor = 3.0;  // 0: never prune
};

// Runs the candidate once; false when the launch failed. *micros is the
// kernel's duration.
using RunOnce = std::function<bool(const Candidate &candidate, double *micros)>;
// Told of every candidate in every round (also those no longer launched),
// after its turn: the round (0 is the warm-up) and their number, the
// candidate's index and count, and its result so far.
using Progress = std::function<void(int round, int rounds, size_t index, size_t count, const CandidateResult &result)>;

// The candidates for a launch: no local size first, then the runtime's
// flattened list of valid local sizes cut into workDim-sized pieces.
std::vector<Candidate> MakeCandidates(const std::vector<size_t> &flatLocalSizes, size_t workDim);

double Median(std::vector<double> values);

// Measures the candidates. Fails (with the reason) only when the first
// candidate, the implementation's choice, cannot run: then nothing can be
// compared.
bool MeasureCandidates(const std::vector<Candidate> &candidates, const MeasureSettings &settings,
                       const RunOnce &runOnce, const Progress &progress, std::vector<CandidateResult> *results,
                       std::string *error);

struct Decision {
    size_t defaultIndex = 0;  // the implementation's choice
    size_t bestIndex = 0;     // fastest measured candidate (may be the default)
    size_t worstIndex = 0;    // slowest candidate timed (pruned ones too)
    double speedup = 1;       // default median / best median (1 when either is 0)
    bool writeEntry = false;  // best is a local size that beats the default by the margin
};

// An entry is written when the best median is below the default's by more
// than marginPercent of the default's (best < default * (1 - margin / 100));
// a tie or a default of 0 never writes one.
Decision Decide(const std::vector<CandidateResult> &results, double marginPercent);

}  // namespace orvex_tune

#endif
