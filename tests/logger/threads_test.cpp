// Several threads logging at once: every line whole, each thread's lines in
// its own order, nothing lost while printers come and go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log/orvex_log.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "logger_state.h"
#include "orvex/util/timing_log_printer.h"

namespace {

using VXC::Logger;

constexpr int kThreads = 8;
constexpr int kPerThread = 300;

// Runs body(k) on kThreads threads at once and joins them.
template <typename Body>
void OnThreads(int count, Body body)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int k = 0; k < count; ++k) {
        threads.emplace_back([&, k] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            body(k);
        });
    }
    go = true;
    for (auto &t : threads) {
        t.join();
    }
}

// Per thread, numbers must rise within one output; across outputs each
// (thread, number) must be seen exactly once.
struct Tally {
    std::set<std::pair<int, int>> seen;
    bool ordered = true;
    bool unique = true;
    void See(std::map<int, int> &last, int thread, int number)
    {
        auto it = last.find(thread);
        ordered = ordered && (it == last.end() || it->second < number);
        last[thread] = number;
        unique = seen.emplace(thread, number).second && unique;
    }
};

class Threads : public orvex_test::FreshLoggerTest {};

TEST_F(Threads, FileLinesAreWholeAndInThreadOrder)
{
    orvex_test::TempDir dir;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("threads.log");
    Logger::InitFileTiming(path);
    std::vector<pid_t> tids(kThreads);
    const std::string padding = orvex_test::Repeat('p', 200);
    OnThreads(kThreads, [&](int k) {
        tids[k] = gettid();
        for (int i = 0; i < kPerThread; ++i) {
            Logger::I("T", "thread %d line %d %s", k, i, padding.c_str());
        }
    });
    Logger::Release();

    std::istringstream in(orvex_test::ReadFile(path));
    const std::regex message(R"(thread (\d+) line (\d+) (p+))");
    Tally tally;
    std::map<int, int> last;
    for (std::string text; std::getline(in, text);) {
        const orvex_test::ParsedLine line = orvex_test::ParseLine(text + "\n");
        ASSERT_TRUE(line.ok) << text;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line.message, m, message)) << text;
        const int k = std::stoi(m[1]);
        ASSERT_LT(k, kThreads);
        EXPECT_EQ(line.tidField, orvex_test::Padded(tids[k]));
        EXPECT_EQ(m[3].length(), 200);
        tally.See(last, k, std::stoi(m[2]));
    }
    EXPECT_EQ(tally.seen.size(), static_cast<size_t>(kThreads * kPerThread));
    EXPECT_TRUE(tally.ordered);
    EXPECT_TRUE(tally.unique);
}

// Printers are replaced while other threads log: each message lands whole
// in exactly one place.
TEST_F(Threads, NothingLostWhilePrintersComeAndGo)
{
    orvex_test::LogCapture capture;
    std::string console;
    {
        orvex_test::CoutCapture out;
        OnThreads(kThreads, [](int k) {
            for (int i = 0; i < kPerThread; ++i) {
                if (k == 0) {
                    // Drop whatever is installed, then install the other kind.
                    while (orvex_test::LoggerCount() > 0) {
                        Logger::Release();
                    }
                    (i % 2 == 0) ? Logger::InitConsoleTiming() : Logger::InitSystemTiming();
                } else {
                    ORVEX_LOGW("thread %d line %d\n", k, i);
                }
            }
        });
        console = out.Text();
    }
    const std::regex message(R"(threads_test\.cpp, operator\(\), \d+, thread (\d+) line (\d+)\n)");
    Tally tally;
    std::map<int, int> lastInSystemLog;
    std::map<int, int> lastOnConsole;
    std::smatch m;
    for (const std::string &text : capture.Messages()) {
        ASSERT_TRUE(std::regex_match(text, m, message)) << text;
        tally.See(lastInSystemLog, std::stoi(m[1]), std::stoi(m[2]));
    }
    // Each console record is a line whose message itself ends in a newline.
    for (size_t pos = 0, end; (end = console.find("\n\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string record = console.substr(pos, end + 2 - pos);
        const orvex_test::ParsedLine line = orvex_test::ParseLine(record);
        ASSERT_TRUE(line.ok) << record;
        ASSERT_TRUE(std::regex_match(line.message, m, message)) << record;
        tally.See(lastOnConsole, std::stoi(m[1]), std::stoi(m[2]));
    }
    EXPECT_EQ(tally.seen.size(), static_cast<size_t>((kThreads - 1) * kPerThread));
    EXPECT_TRUE(tally.ordered);
    EXPECT_TRUE(tally.unique);
}

}  // namespace
