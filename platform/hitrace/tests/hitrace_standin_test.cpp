// The system-trace stand-in while it takes a trace: threads tracing at once
// into one file, the file complete after a flush and at exit, the file
// named by the environment, names as JSON, a forked child. Each test runs
// in a child of its own, so the test process never takes a trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "emulation.h"
#include "fresh_process.h"
#include "hitrace/trace.h"
#include "hitrace/trace_standin.h"
#include "temp_dir.h"
#include "trace_json.h"

namespace {

using orvex_test::ExpectPassesInFreshProcess;
using orvex_test::ReadTraceFile;
using orvex_test::TempDir;
using orvex_test::TraceRead;
using orvex_test::TraceSpan;

// Spans become their names in the order given, so one EXPECT_EQ against a list checks how many
// there are, what they are called and their order.
std::vector<std::string> Names(const std::vector<TraceSpan> &spans)
{
    std::vector<std::string> names;
    for (const TraceSpan &s : spans) {
        names.push_back(s.name);
    }
    return names;
}

// Four threads make 400 rounds each. A round is two nested spans and a counter sample, so the file
// must hold 800 spans per thread and 1600 samples in all, none lost, doubled or mixed between
// threads.
TEST(HitraceStandin, ThreadsTracingAtOnceMakeOneWellNestedFile)
{
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("threads.json");
    // More events than one batch holds, so some are written while the
    // threads still trace.
    constexpr int kThreads = 4;
    // A round makes five trace calls, so the threads make 4 * 400 * 5 = 8000 between them.
    constexpr int kRounds = 400;
    ExpectPassesInFreshProcess([&] {
        ASSERT_EQ(HiTraceStandinOpen(path.c_str()), 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                // The name differs per thread, so a name buffer shared between threads would show
                // as a wrong or repeated name below.
                const std::string inner = "inner." + std::to_string(t);
                for (int i = 0; i < kRounds; ++i) {
                    OH_HiTrace_StartTrace("outer");
                    // The value is unique over the run: thread 2 in round 5 gives 2 * 400 + 5 =
                    // 805. Together the threads cover 0 to 1599 without a gap.
                    OH_HiTrace_CountTrace("rounds", t * kRounds + i);
                    OH_HiTrace_StartTrace(inner.c_str());
                    OH_HiTrace_FinishTrace();
                    OH_HiTrace_FinishTrace();
                }
            });
        }
        // The joins come before the close, because calls made after it no longer reach the file.
        for (std::thread &th : threads) {
            th.join();
        }
        EXPECT_EQ(HiTraceStandinClose(), 0);
    });

    const TraceRead r = ReadTraceFile(path);
    // Stops at a fault, since the checks below would say little about a file that was not read
    // whole.
    ASSERT_EQ(r.fault, "");
    EXPECT_TRUE(r.open.empty());
    // Spans of different threads may lie mixed in the file. Grouping them by thread id keeps the
    // order within a thread, which the pairing below relies on.
    std::map<int64_t, std::vector<TraceSpan>> byThread;
    for (const TraceSpan &s : r.spans) {
        byThread[s.tid].push_back(s);
    }
    // The main thread starts no span, so the four workers are the whole map.
    ASSERT_EQ(byThread.size(), static_cast<size_t>(kThreads));
    std::set<std::string> inners;
    for (const auto &thread : byThread) {
        EXPECT_EQ(r.threadNames.count(thread.first), 1u) << "thread " << thread.first << " is named";
        const std::vector<TraceSpan> &spans = thread.second;
        // An assertion rather than an expectation: the loop below takes the spans in pairs and
        // needs an even number of them.
        ASSERT_EQ(spans.size(), static_cast<size_t>(2 * kRounds));
        double last = 0.0;
        // Spans are listed as they finish, so index 0 is the first round's inner span and index 1
        // its outer one. Writing the bound as i + 1 also avoids subtracting from an unsigned size.
        for (size_t i = 0; i + 1 < spans.size(); i += 2) {
            // Inner closes first, inside outer, and the rounds follow each other.
            const TraceSpan &inner = spans[i];
            const TraceSpan &outer = spans[i + 1];
            EXPECT_EQ(outer.name, "outer");
            EXPECT_EQ(outer.depth, 0);
            EXPECT_EQ(inner.depth, 1);
            // Equal times pass here and below, as neighbouring calls can fall on the same clock
            // reading.
            EXPECT_LE(outer.begin, inner.begin);
            EXPECT_LE(inner.end, outer.end);
            EXPECT_LE(last, outer.begin);
            last = outer.end;
            inners.insert(inner.name);
        }
    }
    EXPECT_EQ(inners.size(), static_cast<size_t>(kThreads)) << "each thread's inner span keeps its own name";
    ASSERT_EQ(r.counters.size(), static_cast<size_t>(kThreads * kRounds));
    std::set<int64_t> values;
    for (const auto &c : r.counters) {
        EXPECT_EQ(c.name, "rounds");
        values.insert(c.value);
    }
    // With 1600 samples, 1600 distinct values, a smallest of 0 and a largest of 1599, each value
    // must have arrived exactly once.
    EXPECT_EQ(values.size(), static_cast<size_t>(kThreads * kRounds));
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), kThreads * kRounds - 1);
}

// The file is read inside the child, between the trace calls, because the states in question exist
// while the trace is still being taken.
TEST(HitraceStandin, FlushLeavesACompleteFileAndCloseEndsTheTrace)
{
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("flush.json");
    ExpectPassesInFreshProcess([&] {
        ASSERT_EQ(HiTraceStandinOpen(path.c_str()), 0);
        // Right after the start the file is an empty trace.
        TraceRead r = ReadTraceFile(path);
        ASSERT_EQ(r.fault, "");
        EXPECT_TRUE(r.spans.empty());

        OH_HiTrace_StartTrace("first");
        OH_HiTrace_FinishTrace();
        OH_HiTrace_StartTrace("still open");
        // The flush comes while a span is open: its start must reach the file now and its finish
        // in a later write.
        ASSERT_EQ(HiTraceStandinFlush(), 0);
        r = ReadTraceFile(path);
        ASSERT_EQ(r.fault, "");
        EXPECT_EQ(Names(r.spans), std::vector<std::string>{"first"});
        EXPECT_EQ(Names(r.open), std::vector<std::string>{"still open"});

        // Finishes the span whose start was already flushed, so the two halves must still pair up
        // across separate writes.
        OH_HiTrace_FinishTrace();
        OH_HiTrace_StartTrace("third");
        OH_HiTrace_FinishTrace();
        ASSERT_EQ(HiTraceStandinClose(), 0);
        r = ReadTraceFile(path);
        ASSERT_EQ(r.fault, "");
        // The extra parentheses keep the commas between the names from splitting the macro's
        // arguments; the lists of one name above need none.
        EXPECT_EQ(Names(r.spans), (std::vector<std::string>{"first", "still open", "third"}));
        EXPECT_TRUE(r.open.empty());

        // Closed: nothing more reaches the file, and a flush has nothing to do.
        const std::string closed = orvex_test::ReadFile(path);
        OH_HiTrace_StartTrace("after close");
        OH_HiTrace_FinishTrace();
        OH_HiTrace_CountTrace("after close", 1);
        EXPECT_EQ(HiTraceStandinFlush(), 0);
        // Compares the bytes rather than the parsed trace, so even an addition the reader would
        // not report is seen.
        EXPECT_EQ(orvex_test::ReadFile(path), closed);
    });
}

// The finish with no start must leave nothing, and a null name must still give a span and a sample
// that can be read back.
TEST(HitraceStandin, UnmatchedFinishAndNullNameKeepTheFileWellFormed)
{
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("odd.json");
    ExpectPassesInFreshProcess([&] {
        ASSERT_EQ(HiTraceStandinOpen(path.c_str()), 0);
        OH_HiTrace_FinishTrace();  // closes nothing: dropped
        OH_HiTrace_StartTrace(nullptr);
        OH_HiTrace_FinishTrace();
        OH_HiTrace_CountTrace(nullptr, -7);
        ASSERT_EQ(HiTraceStandinClose(), 0);
    });
    const TraceRead r = ReadTraceFile(path);
    ASSERT_EQ(r.fault, "");
    // One span from two finishes: the unmatched one added none, and the null name reads back as an
    // empty one.
    EXPECT_EQ(Names(r.spans), std::vector<std::string>{""});
    ASSERT_EQ(r.counters.size(), 1u);
    EXPECT_EQ(r.counters[0].value, -7);
}

TEST(HitraceStandin, NamesAreJsonStringsCutOnWholeCharacters)
{
    // 62 ASCII bytes then a two-byte character: 64 bytes, cut before it.
    const std::string longName = std::string(62, 'a') + "\xC3\xA9";
    const struct {
        std::string given;
        // What the reader must return. Each bad byte turns into one question mark, so two bytes of
        // a cut three-byte character give two. Names keep at most 63 bytes: 80 letters come back
        // as 63.
        std::string read;
    } cases[] = {
        {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
        {"tab\tnewline\ncontrol\x01", "tab\tnewline\ncontrol\x01"},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\xB7", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\xB7"},
        {"bad \xFF byte, lone \x80, cut \xE6\x97", "bad ? byte, lone ?, cut ??"},
        {std::string(63, 'b'), std::string(63, 'b')},
        {std::string(80, 'c'), std::string(63, 'c')},
        {longName, std::string(62, 'a')},
    };
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("names.json");
    ExpectPassesInFreshProcess([&] {
        ASSERT_EQ(HiTraceStandinOpen(path.c_str()), 0);
        for (const auto &c : cases) {
            OH_HiTrace_StartTrace(c.given.c_str());
            OH_HiTrace_FinishTrace();
            // The same name goes through the counter as well, so both kinds of event must escape
            // and cut it alike.
            OH_HiTrace_CountTrace(c.given.c_str(), 1);
        }
        ASSERT_EQ(HiTraceStandinClose(), 0);
    });
    const TraceRead r = ReadTraceFile(path);
    ASSERT_EQ(r.fault, "");
    // The counts are asserted first because the loop indexes both lists by case number; one thread
    // made the calls in turn, so the order matches the table.
    ASSERT_EQ(r.spans.size(), std::size(cases));
    ASSERT_EQ(r.counters.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r.spans[i].name, cases[i].read) << "case " << i;
        EXPECT_EQ(r.counters[i].name, cases[i].read) << "case " << i;
    }
}

TEST(HitraceStandin, FileThatCannotBeWrittenTakesNoTrace)
{
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    ExpectPassesInFreshProcess([&] {
        // Cleared so that a value left by an earlier call cannot satisfy the check.
        errno = 0;
        // Creating a file does not create its directory, hence ENOENT.
        EXPECT_EQ(HiTraceStandinOpen(dir.File("no such dir/trace.json").c_str()), -1);
        EXPECT_EQ(errno, ENOENT);
        errno = 0;
        EXPECT_EQ(HiTraceStandinOpen(nullptr), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(HiTraceStandinOpen(""), -1);
        OH_HiTrace_StartTrace("nowhere");
        OH_HiTrace_FinishTrace();
        // With no trace being taken, flush and close have nothing to do and report success, not an
        // error.
        EXPECT_EQ(HiTraceStandinFlush(), 0);
        EXPECT_EQ(HiTraceStandinClose(), 0);
    });
    EXPECT_TRUE(dir.Names().empty());
}

TEST(HitraceStandin, OpeningAnotherFileClosesTheFirstComplete)
{
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string first = dir.File("first.json");
    const std::string second = dir.File("second.json");
    ExpectPassesInFreshProcess([&] {
        ASSERT_EQ(HiTraceStandinOpen(first.c_str()), 0);
        OH_HiTrace_StartTrace("in first");
        OH_HiTrace_FinishTrace();
        // Opened without closing the first, whose finished span has not been flushed by the test:
        // the switch itself must write it out.
        ASSERT_EQ(HiTraceStandinOpen(second.c_str()), 0);
        OH_HiTrace_StartTrace("in second");
        OH_HiTrace_FinishTrace();
        ASSERT_EQ(HiTraceStandinClose(), 0);
    });
    const TraceRead a = ReadTraceFile(first);
    const TraceRead b = ReadTraceFile(second);
    ASSERT_EQ(a.fault, "");
    ASSERT_EQ(b.fault, "");
    EXPECT_EQ(Names(a.spans), std::vector<std::string>{"in first"});
    EXPECT_EQ(Names(b.spans), std::vector<std::string>{"in second"});
}

TEST(HitraceStandin, ForkedChildLeavesTheParentsTraceAlone)
{
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("parent.json");
    const std::string childPath = dir.File("child.json");
    ExpectPassesInFreshProcess([&] {
        ASSERT_EQ(HiTraceStandinOpen(path.c_str()), 0);
        // Started before the fork and finished after it, so the parent's trace has to carry on
        // undisturbed by the child.
        OH_HiTrace_StartTrace("parent");
        // Unwritten events at the fork: the child's exit must not write them.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            OH_HiTrace_StartTrace("child, dropped");
            OH_HiTrace_FinishTrace();
            // The child may take a trace of its own.
            const int opened = HiTraceStandinOpen(childPath.c_str());
            OH_HiTrace_StartTrace("child");
            OH_HiTrace_FinishTrace();
            // Leaves through std::exit, not _exit, so the exit handlers run and write the child's
            // trace, which it never closes itself. The status carries the result of the open to
            // the parent.
            std::exit(opened == 0 ? 0 : 1);
        }
        int status = 0;
        // Waiting here puts the child's exit before the parent's last writes, so the parent's file
        // is checked with any harm from the child already done.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        OH_HiTrace_FinishTrace();
        ASSERT_EQ(HiTraceStandinClose(), 0);
    });
    const TraceRead parent = ReadTraceFile(path);
    ASSERT_EQ(parent.fault, "");
    EXPECT_EQ(Names(parent.spans), std::vector<std::string>{"parent"});
    const TraceRead child = ReadTraceFile(childPath);
    ASSERT_EQ(child.fault, "");
    EXPECT_EQ(Names(child.spans), std::vector<std::string>{"child"});
    // The child's file must carry its own process id, not one remembered from before the fork.
    EXPECT_NE(child.pid, parent.pid);
}

// A program that traces without any entry of the stand-in's own: the file
// comes from the environment, and is written out as the program exits.
TEST(HitraceStandin, EnvironmentNamesTheFileWrittenAtExit)
{
    TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("env.json");
    // Sets the variable for this one command, leaving the test process's environment alone. The
    // single quotes keep a path with spaces in one piece.
    const std::string command = std::string(HITRACE_STANDIN_FILE_ENV) + "='" + path + "' " +
                                orvex_test::ProgramCommand(ORVEX_TEST_HITRACE_CHILD) + " trace";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const TraceRead r = ReadTraceFile(path);
    ASSERT_EQ(r.fault, "");
    EXPECT_EQ(r.processName, "hitrace_child");
    ASSERT_EQ(r.spans.size(), 2u);
    // The worker's span comes first because main joins the worker before finishing its own.
    EXPECT_EQ(r.spans[0].name, "child.worker");
    EXPECT_EQ(r.spans[1].name, "child.main");
    EXPECT_NE(r.spans[0].tid, r.spans[1].tid);
    EXPECT_EQ(r.threadNames.at(r.spans[0].tid), "child-worker");
    // A span still open at exit stays open in the file.
    EXPECT_EQ(Names(r.open), std::vector<std::string>{"child.open at exit"});
    ASSERT_EQ(r.counters.size(), 1u);
    EXPECT_EQ(r.counters[0].name, "child.count");
    EXPECT_EQ(r.counters[0].value, 42);

    // Without the variable the same program leaves nothing behind.
    TempDir quiet;
    ASSERT_TRUE(quiet.Made());
    // Runs in an empty directory, so a file made under some default relative name would be found
    // there. The env -u drops the variable even when the test itself was started with it.
    const std::string unset = "cd '" + quiet.Path() + "' && env -u " + HITRACE_STANDIN_FILE_ENV + " " +
                              orvex_test::ProgramCommand(ORVEX_TEST_HITRACE_CHILD) + " trace";
    ASSERT_EQ(std::system(unset.c_str()), 0) << unset;
    EXPECT_TRUE(quiet.Names().empty());
}

}  // namespace
