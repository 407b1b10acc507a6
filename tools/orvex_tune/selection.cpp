#include "selection.h"

#include <algorithm>

namespace orvex_tune {

std::vector<Candidate> MakeCandidates(const std::vector<size_t> &flatLocalSizes, size_t workDim)
{
    std::vector<Candidate> candidates(1);
    if (workDim == 0) {
        return candidates;
    }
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
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

namespace {

CandidateResult MeasureOne(const Candidate &candidate, const MeasureSettings &settings, const RunOnce &runOnce,
                           bool mayPrune, double bestSoFar)
{
    CandidateResult result;
    result.candidate = candidate;
    double micros = 0;
    for (int i = 0; i < settings.warmups; ++i) {
        if (!runOnce(candidate, &micros)) {
            result.status = CandidateStatus::kFailed;
            return result;
        }
    }
    for (int i = 0; i < settings.runs; ++i) {
        if (!runOnce(candidate, &micros)) {
            result.status = CandidateStatus::kFailed;
            result.runs.clear();
            return result;
        }
        result.runs.push_back(micros);
        if (i == 0 && mayPrune && settings.pruneFactor > 0 && micros > bestSoFar * settings.pruneFactor) {
            result.status = CandidateStatus::kPruned;
            break;
        }
    }
    result.median = Median(result.runs);
    return result;
}

}  // namespace

bool MeasureCandidates(const std::vector<Candidate> &candidates, const MeasureSettings &settings,
                       const RunOnce &runOnce, const Progress &progress, std::vector<CandidateResult> *results,
                       std::string *error)
{
    results->clear();
    double best = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // The implementation's choice is the reference: never pruned.
        CandidateResult r = MeasureOne(candidates[i], settings, runOnce, i != 0, best);
        if (i == 0 && r.status == CandidateStatus::kFailed) {
            *error = "the kernel does not run with the implementation's choice of local size";
            return false;
        }
        if (r.status == CandidateStatus::kMeasured && (i == 0 || r.median < best)) {
            best = r.median;
        }
        results->push_back(std::move(r));
        if (progress) {
            progress(i, candidates.size(), results->back());
        }
    }
    return true;
}

Decision Decide(const std::vector<CandidateResult> &results, double marginPercent)
{
    Decision d;
    bool any = false;
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].status != CandidateStatus::kMeasured) {
            continue;
        }
        if (!any || results[i].median < results[d.bestIndex].median) {
            d.bestIndex = i;
        }
        if (!any || results[i].median > results[d.worstIndex].median) {
            d.worstIndex = i;
        }
        any = true;
    }
    if (results.empty() || results[0].status != CandidateStatus::kMeasured) {
        return d;
    }
    const double def = results[0].median;
    const double best = results[d.bestIndex].median;
    d.speedup = (def > 0 && best > 0) ? def / best : 1;
    d.writeEntry = !results[d.bestIndex].candidate.local.empty() && best * 100 < def * (100 - marginPercent);
    return d;
}

}  // namespace orvex_tune
