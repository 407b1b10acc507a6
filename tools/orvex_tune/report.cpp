/*
 * Turns measured results into the printed table and into entries for the tuned file. FormatTable
 * writes one row per kernel, using the decision's indices into the results, and can list the
 * candidates below it. Result 0 is read as the implementation's default, so the order of the
 * results has to be kept. Times come in as microseconds and are shown as milliseconds.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>

namespace orvex_tune {

namespace {

// For example, 1500 microseconds give "1.500".
std::string Ms(double micros)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", micros / 1000.0);
    return text;
}

// Text that fills its column still gets one space, so neighbouring columns do not run together: at
// width 4, "ab" gets two spaces and "abcd" gets one.
std::string Pad(const std::string &text, size_t width)
{
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

struct Counts {
    size_t measured = 0;
    size_t pruned = 0;
    size_t failed = 0;
};

// Whatever is neither measured nor pruned counts as failed, so the three counts add up to the
// number of results.
Counts CountOf(const std::vector<CandidateResult> &results)
{
    Counts c;
    for (const CandidateResult &r : results) {
        if (r.status == CandidateStatus::kMeasured) {
            ++c.measured;
        } else if (r.status == CandidateStatus::kPruned) {
            ++c.pruned;
        } else {
            ++c.failed;
        }
    }
    return c;
}

void AppendCandidates(const KernelReport &k, std::string *out)
{
    // Pointers are sorted instead of the results, because bestIndex and worstIndex refer to the
    // original order.
    std::vector<const CandidateResult *> order;
    for (const CandidateResult &r : k.results) {
        order.push_back(&r);
    }
    // Measured first by median, then pruned, then failed.
    std::stable_sort(order.begin(), order.end(), [](const CandidateResult *a, const CandidateResult *b) {
        if (a->status != b->status) {
            // Compares the enum's numeric values, so the order of the groups depends on the order
            // in which CandidateStatus declares them.
            return static_cast<int>(a->status) < static_cast<int>(b->status);
        }
        // Two failed candidates compare as equal, since they have no time worth comparing; the
        // stable sort then leaves them in the order of the results.
        return a->status != CandidateStatus::kFailed && a->median < b->median;
    });
    for (const CandidateResult *r : order) {
        std::string status = "";
        if (r->status == CandidateStatus::kPruned) {
            status = "pruned after one timed run";
        } else if (r->status == CandidateStatus::kFailed) {
            status = "refused by the driver";
        }
        *out += "    " + Pad(CandidateText(r->candidate), 16) +
                Pad(r->status == CandidateStatus::kFailed ? "-" : Ms(r->median), 12) + status + "\n";
    }
}

}  // namespace

// A default candidate has no local sizes and would give an entry without values, so callers should
// ask for an entry only when the decision says to write one.
TunedEntry EntryOf(const std::string &kernel, const Candidate &candidate)
{
    TunedEntry e;
    e.name = kernel;
    for (const size_t s : candidate.local) {
        e.local.push_back(static_cast<int32_t>(s));
    }
    return e;
}

std::string CandidateText(const Candidate &candidate)
{
    return candidate.local.empty() ? "default" : SizesText(candidate.local);
}

std::string FormatTable(const std::vector<KernelReport> &reports, double marginPercent, bool allCandidates)
{
    // The column is at least 8 wide and otherwise two wider than the longest name: a name of 20
    // characters makes it 22.
    size_t nameWidth = 8;
    for (const KernelReport &k : reports) {
        nameWidth = std::max(nameWidth, k.name.size() + 2);
    }
    std::string out = Pad("kernel", nameWidth) + Pad("global", 12) + Pad("tried", 7) + Pad("pruned", 7) +
                      Pad("failed", 7) + Pad("default ms", 12) + Pad("best", 12) + Pad("best ms", 12) +
                      Pad("worst", 12) + Pad("worst ms", 12) + Pad("speed-up", 9) + "entry\n";
    for (const KernelReport &k : reports) {
        const Counts c = CountOf(k.results);
        const Decision &d = k.decision;
        std::string entry;
        if (d.writeEntry) {
            entry = CandidateText(k.results[d.bestIndex].candidate);
        } else {
            char why[96];
            // The %g format drops trailing zeros, so a margin of 5 reads "5%" and 2.5 reads
            // "2.5%".
            std::snprintf(why, sizeof why, "none (not %g%% faster than default)", marginPercent);
            entry = why;
        }
        char speedup[32];
        std::snprintf(speedup, sizeof speedup, "%.2fx", d.speedup);
        // The tried column counts all candidates, pruned and failed ones included. With no results
        // the default time prints as 0.000 and the best and worst columns as dashes, because the
        // indices would then point at nothing.
        out += Pad(k.name, nameWidth) + Pad(SizesText(k.global), 12) + Pad(std::to_string(k.results.size()), 7) +
               Pad(std::to_string(c.pruned), 7) + Pad(std::to_string(c.failed), 7) +
               Pad(Ms(k.results.empty() ? 0 : k.results[0].median), 12) +
               Pad(k.results.empty() ? "-" : CandidateText(k.results[d.bestIndex].candidate), 12) +
               Pad(k.results.empty() ? "-" : Ms(k.results[d.bestIndex].median), 12) +
               Pad(k.results.empty() ? "-" : CandidateText(k.results[d.worstIndex].candidate), 12) +
               Pad(k.results.empty() ? "-" : Ms(k.results[d.worstIndex].median), 12) + Pad(speedup, 9) + entry + "\n";
        if (allCandidates) {
            AppendCandidates(k, &out);
        }
    }
    return out;
}

}  // namespace orvex_tune
