// The results of one tuning run: per kernel, every candidate and the
// decision; printed as a table and drawn as a chart.
#ifndef ORVEX_TUNE_REPORT_H
#define ORVEX_TUNE_REPORT_H

#include <string>
#include <vector>

#include "job.h"
#include "selection.h"
#include "tuned_file.h"

namespace orvex_tune {

struct KernelReport {
    std::string name;
    std::vector<size_t> global;
    std::vector<CandidateResult> results;  // the implementation's choice first
    Decision decision;
};

// "default" for the implementation's choice, else the sizes as 16x8.
std::string CandidateText(const Candidate &candidate);

// The tuned-file entry that gives the kernel the candidate's local size.
TunedEntry EntryOf(const std::string &kernel, const Candidate &candidate);

// One row per kernel: candidates tried, default and best median, the best
// local size, speed-up and the entry written. With allCandidates, each
// kernel's candidates follow, fastest first.
std::string FormatTable(const std::vector<KernelReport> &reports, double marginPercent, bool allCandidates);

}  // namespace orvex_tune

#endif
