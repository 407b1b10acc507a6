// Choosing the tuned local size from measured times. The times are
// injected: each candidate gets a script of durations, warm-up first.
#include <gtest/gtest.h>

#include <map>

#include "selection.h"

namespace {

using orvex_tune::Candidate;
using orvex_tune::CandidateResult;
using orvex_tune::CandidateStatus;
using orvex_tune::Decide;
using orvex_tune::Decision;
using orvex_tune::MeasureCandidates;
using orvex_tune::MeasureSettings;

// Durations per candidate, in launch order; an empty script fails the launch.
using Script = std::map<std::vector<size_t>, std::vector<double>>;

struct Scripted {
    explicit Scripted(Script s) : script(std::move(s)) {}
    Script script;
    std::map<std::vector<size_t>, size_t> launches;

    bool operator()(const Candidate &c, double *micros)
    {
        const std::vector<double> &times = script.at(c.local);
        size_t &n = launches[c.local];
        if (times.empty()) {
            return false;
        }
        *micros = times[std::min(n, times.size() - 1)];
        ++n;
        return true;
    }
};

std::vector<Candidate> CandidatesOf(const Script &script)
{
    // The implementation's choice first, as MakeCandidates orders them.
    std::vector<Candidate> out{Candidate{}};
    for (const auto &kv : script) {
        if (!kv.first.empty()) {
            out.push_back(Candidate{kv.first});
        }
    }
    return out;
}

struct Outcome {
    std::vector<CandidateResult> results;
    Decision decision;
};

Outcome Tune(Scripted &s, MeasureSettings settings, double margin)
{
    Outcome o;
    std::string error;
    EXPECT_TRUE(MeasureCandidates(CandidatesOf(s.script), settings, std::ref(s), nullptr, &o.results, &error)) << error;
    o.decision = Decide(o.results, margin);
    return o;
}

TEST(TuneSelection, MakeCandidatesPutsTheImplementationsChoiceFirst)
{
    const auto c = orvex_tune::MakeCandidates({4, 1, 2, 2, 2, 1}, 2);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_TRUE(c[0].local.empty());
    EXPECT_EQ(c[1].local, (std::vector<size_t>{4, 1}));
    EXPECT_EQ(c[3].local, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(orvex_tune::MakeCandidates({}, 1).size(), 1u);
}

TEST(TuneSelection, MedianOfTimedRunsAfterTheWarmUp)
{
    // 8x8 has the best mean and the best warm-up, 16x4 the best median.
    Scripted s{Script{
        {{}, {1, 100, 100, 100, 100, 100}}, {{8, 8}, {1, 10, 10, 95, 95, 95}}, {{16, 4}, {900, 80, 80, 80, 400, 400}}}};
    MeasureSettings settings;
    settings.runs = 5;
    settings.pruneFactor = 0;
    const Outcome o = Tune(s, settings, 5);
    EXPECT_EQ(s.launches[{}], 6u);  // one warm-up, five timed
    EXPECT_EQ(o.results[0].runs, (std::vector<double>{100, 100, 100, 100, 100}));
    EXPECT_EQ(o.results[1].median, 95);
    EXPECT_EQ(o.results[2].median, 80);
    EXPECT_EQ(o.results[o.decision.bestIndex].candidate.local, (std::vector<size_t>{16, 4}));
    EXPECT_EQ(o.results[o.decision.worstIndex].candidate.local, std::vector<size_t>{});
    EXPECT_TRUE(o.decision.writeEntry);
    EXPECT_DOUBLE_EQ(o.decision.speedup, 100.0 / 80.0);
    EXPECT_DOUBLE_EQ(orvex_tune::Median({3, 1, 4, 2}), 2.5);
}

TEST(TuneSelection, EntryOnlyWhenALocalSizeBeatsTheDefaultByTheMargin)
{
    const struct {
        double defaultTime;
        double bestTime;
        double margin;
        bool entry;
    } cases[] = {
        {100, 120, 5, false},  // every candidate slower than the default
        {100, 100, 0, false},  // a tie keeps the implementation's choice
        {100, 96, 5, false},   // faster, but within the margin
        {100, 95, 5, false},   // exactly at the margin is not beyond it
        {100, 94.9, 5, true}, {100, 99, 0, true},
        {100, 60, 50, false}, {0, 0, 5, false},  // below the timer's resolution
    };
    for (const auto &c : cases) {
        Scripted s{Script{{{}, {c.defaultTime}}, {{32}, {c.bestTime}}, {{64}, {c.bestTime + 50}}}};
        MeasureSettings settings;
        settings.pruneFactor = 0;
        const Outcome o = Tune(s, settings, c.margin);
        EXPECT_EQ(o.decision.writeEntry, c.entry) << c.defaultTime << " vs " << c.bestTime << " margin " << c.margin;
        if (c.bestTime >= c.defaultTime) {
            EXPECT_EQ(o.decision.bestIndex, 0u);
        }
    }
}

TEST(TuneSelection, SlowCandidatesArePrunedAndRefusedOnesSkipped)
{
    Scripted s{Script{{{}, {50, 100}},
                      {{1}, {50, 300, 10, 10, 10, 10}},  // first timed run 3x the best: dropped
                      {{2}, {}},                         // the driver refuses it
                      {{4}, {50, 150, 90, 90, 90, 90}}}};
    MeasureSettings settings;
    settings.runs = 5;
    settings.pruneFactor = 2;
    const Outcome o = Tune(s, settings, 5);
    ASSERT_EQ(o.results.size(), 4u);
    EXPECT_EQ(o.results[1].status, CandidateStatus::kPruned);
    EXPECT_EQ(o.results[1].runs, std::vector<double>{300});
    EXPECT_EQ(s.launches[{1}], 2u);
    EXPECT_EQ(o.results[2].status, CandidateStatus::kFailed);
    EXPECT_EQ(o.results[3].status, CandidateStatus::kMeasured);
    EXPECT_EQ(o.results[3].median, 90);
    EXPECT_EQ(o.decision.bestIndex, 3u);
    EXPECT_EQ(o.decision.worstIndex, 1u);  // the pruned one
    EXPECT_TRUE(o.decision.writeEntry);
}

TEST(TuneSelection, ALoadChangeFallsOnEveryCandidateAlike)
{
    // Three candidates of the same cost; the machine is twice as slow for
    // the first nine launches. Measured one after the other, the last one
    // would look twice as fast as the implementation's choice.
    size_t launches = 0;
    const orvex_tune::RunOnce run = [&](const Candidate &, double *micros) {
        *micros = launches++ < 9 ? 200 : 100;
        return true;
    };
    MeasureSettings settings;
    settings.runs = 4;
    settings.pruneFactor = 0;
    std::vector<CandidateResult> results;
    std::string error;
    ASSERT_TRUE(
        MeasureCandidates({Candidate{}, Candidate{{8}}, Candidate{{16}}}, settings, run, nullptr, &results, &error));
    EXPECT_EQ(launches, 15u);
    for (const CandidateResult &r : results) {
        EXPECT_EQ(r.runs, (std::vector<double>{200, 200, 100, 100}));
    }
    EXPECT_FALSE(Decide(results, 0).writeEntry);
}

TEST(TuneSelection, NothingToCompareWhenTheDefaultCannotRun)
{
    Scripted s{Script{{{}, {}}, {{8}, {5}}}};
    std::vector<CandidateResult> results;
    std::string error;
    EXPECT_FALSE(MeasureCandidates(CandidatesOf(s.script), MeasureSettings{}, std::ref(s), nullptr, &results, &error));
    EXPECT_NE(error.find("implementation's choice"), std::string::npos);
}

}  // namespace
