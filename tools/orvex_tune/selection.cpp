/*
 * Times a kernel's candidate local sizes against the implementation's choice and decides whether
 * one deserves a tuned entry. MakeCandidates puts the implementation's choice at index 0, and both
 * MeasureCandidates and Decide depend on that position. Measuring goes through the runOnce
 * callback, so nothing here touches the GPU directly. Status and runs in each result carry the
 * outcome from the measuring rounds to the decision.
 */
#include "selection.h"

#include <algorithm>

namespace orvex_tune {

std::vector<Candidate> MakeCandidates(const std::vector<size_t> &flatLocalSizes, size_t workDim)
{
    // Starts with one default-constructed candidate, whose empty local means the implementation
    // chooses.
    std::vector<Candidate> candidates(1);
    if (workDim == 0) {
        return candidates;
    }
    // With workDim 2, the list {8, 4, 16, 8} gives 8x4 and 16x8. A tail shorter than workDim is
    // ignored.
    for (size_t i = 0; i + workDim <= flatLocalSizes.size(); i += workDim) {
        Candidate c;
        c.local.assign(flatLocalSizes.begin() + static_cast<std::ptrdiff_t>(i),
                       flatLocalSizes.begin() + static_cast<std::ptrdiff_t>(i + workDim));
        candidates.push_back(std::move(c));
    }
    return candidates;
}

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    // Sorts the by-value copy, so the caller's runs keep their launch order. An even count
    // averages the middle two: {4, 1, 3, 2} gives 2.5.
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Needs at least one candidate, which MakeCandidates guarantees.
bool MeasureCandidates(const std::vector<Candidate> &candidates, const MeasureSettings &settings,
                       const RunOnce &runOnce, const Progress &progress, std::vector<CandidateResult> *results,
                       std::string *error)
{
    results->assign(candidates.size(), CandidateResult{});
    for (size_t i = 0; i < candidates.size(); ++i) {
        (*results)[i].candidate = candidates[i];
    }
    const int rounds = 1 + settings.runs;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < results->size(); ++i) {
            CandidateResult &r = (*results)[i];
            if (r.status == CandidateStatus::kMeasured) {
                double micros = 0;
                bool ok = true;
                // Round 0 makes settings.warmups launches per candidate, later rounds one each;
                // with no warm-ups ok stays true and nothing is launched.
                for (int n = 0; ok && n < (round == 0 ? settings.warmups : 1); ++n) {
                    ok = runOnce(r.candidate, &micros);
                }
                if (!ok) {
                    if (i == 0) {
                        *error = "the kernel does not run with the implementation's choice of local size";
                        return false;
                    }
                    r.status = CandidateStatus::kFailed;
                    r.runs.clear();
                } else if (round > 0) {
                    r.runs.push_back(micros);
                }
                r.median = Median(r.runs);
            }
            if (progress) {
                progress(round, rounds, i, results->size(), r);
            }
        }
        if (round == 1 && settings.pruneFactor > 0) {
            // Index 0 has a run by now, because its failure would already have returned.
            double fastest = (*results)[0].runs[0];
            for (const CandidateResult &r : *results) {
                if (r.status == CandidateStatus::kMeasured) {
                    fastest = std::min(fastest, r.runs[0]);
                }
            }
            for (size_t i = 1; i < results->size(); ++i) {
                CandidateResult &r = (*results)[i];
                // With a fastest first run of 100 and factor 3, a run of 301 is pruned and one of
                // 300 stays. The pruned result keeps its run and median for Decide.
                if (r.status == CandidateStatus::kMeasured && r.runs[0] > fastest * settings.pruneFactor) {
                    r.status = CandidateStatus::kPruned;
                }
            }
        }
    }
    return true;
}

Decision Decide(const std::vector<CandidateResult> &results, double marginPercent)
{
    Decision d;
    bool any = false;
    bool anyTime = false;
    for (size_t i = 0; i < results.size(); ++i) {
        // Candidates not yet timed (while measuring) have no runs; pruned
        // ones can be the worst but never the best.
        const CandidateResult &r = results[i];
        if (r.status == CandidateStatus::kFailed || r.runs.empty()) {
            continue;
        }
        if (!anyTime || r.median > results[d.worstIndex].median) {
            d.worstIndex = i;
        }
        anyTime = true;
        if (r.status != CandidateStatus::kMeasured) {
            continue;
        }
        // The strict comparison keeps the earlier index on a tie, so the default wins against an
        // equal candidate.
        if (!any || r.median < results[d.bestIndex].median) {
            d.bestIndex = i;
        }
        any = true;
    }
    // The test of any comes first and also covers an empty results list, before results[0] is
    // read.
    if (!any || results[0].status != CandidateStatus::kMeasured || results[0].runs.empty()) {
        return d;
    }
    const double def = results[0].median;
    const double best = results[d.bestIndex].median;
    d.speedup = (def > 0 && best > 0) ? def / best : 1;
    // With a default of 200 and a margin of 5, the best must be below 190; a best of 160
    // qualifies, with a speed-up of 1.25.
    d.writeEntry = !results[d.bestIndex].candidate.local.empty() && best * 100 < def * (100 - marginPercent);
    return d;
}

}  // namespace orvex_tune
