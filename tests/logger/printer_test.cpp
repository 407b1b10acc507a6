// Console, file and plain stream printers: the exact line, the timestamp,
// files that cannot be opened, and installation through the logger.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hilog/log.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "logger_state.h"
#include "orvex/util/chrono.h"
#include "orvex/util/log_printer_factory.h"
#include "orvex/util/timing_log_printer.h"

namespace {

using orvex_test::ParsedLine;
using orvex_test::ParseLine;
using VXC::Logger;

void PrintLiteral(VXC::ILogPrinter &p, const char *levelText, const char *tag, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    p.PrintStringLiteral(Logger::kError, levelText, tag, fmt, args);
    va_end(args);
}

void PrintStr(VXC::ILogPrinter &p, const std::string &levelText, const std::string &tag, std::string fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    p.PrintString(Logger::kError, levelText, tag, fmt, args);
    va_end(args);
}

void ExpectOwnIds(const ParsedLine &line, char fill = ' ')
{
    EXPECT_EQ(line.pidField, orvex_test::Padded(getpid(), fill));
    EXPECT_EQ(line.tidField, orvex_test::Padded(gettid(), fill));
}

class PrinterTest : public orvex_test::FreshLoggerTest {
protected:
    orvex_test::TempDir dir;
};

// The sample line of the layout test: level W, tag "TAG", message "m 7 x".
void PrintSample(VXC::ILogPrinter &p, bool stringForm)
{
    if (stringForm) {
        PrintStr(p, "W ", "TAG", "m %d %s", 7, "x");
    } else {
        PrintLiteral(p, "W ", "TAG", "m %d %s", 7, "x");
    }
}

// Every printer kind writes the same line; only the timed ones start with a
// timestamp and one space.
TEST_F(PrinterTest, LineLayoutOfEveryPrinter)
{
    using F = VXC::LogPrinterFactory;
    ASSERT_TRUE(dir.Made());
    const std::string path = dir.File("out.log");
    // Prints the sample line and returns what the printer wrote.
    using Writer = std::function<std::string(bool stringForm)>;
    const auto throughFile = [&](std::unique_ptr<VXC::ILogPrinter> p, bool stringForm) {
        PrintSample(*p, stringForm);
        p.reset();
        return orvex_test::ReadFile(path);
    };
    struct Case {
        const char *name;
        bool timed;
        Writer write;
    } cases[] = {
        {"plain stream", false,
         [](bool stringForm) {
             std::ostringstream out;
             VXC::OStreamLogPrinter p(&out);
             PrintSample(p, stringForm);
             return out.str();
         }},
        {"plain file", false,
         [&](bool stringForm) { return throughFile(std::make_unique<VXC::FileLogPrinter>(path), stringForm); }},
        {"timed file", true,
         [&](bool stringForm) { return throughFile(F::Create(F::Category<F::kFile>(), path), stringForm); }},
        {"timed console", true,
         [](bool stringForm) {
             orvex_test::CoutCapture out;
             PrintSample(*F::Create(F::Category<F::kConsole>()), stringForm);
             return out.Text();
         }},
    };
    for (const Case &c : cases) {
        for (bool stringForm : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stringForm ? ", string form" : ", literal form"));
            const std::string text = c.write(stringForm);
            const ParsedLine line = ParseLine(text);
            ASSERT_TRUE(line.ok) << text;
            EXPECT_EQ(line.stamp.empty(), !c.timed);
            ExpectOwnIds(line);
            EXPECT_EQ(line.levelText, "W ");
            EXPECT_EQ(line.tag, "TAG");
            EXPECT_EQ(line.message, "m 7 x");
        }
    }
}

// Padding uses the stream's fill character; the message has no length limit
// (unlike the system log).
TEST_F(PrinterTest, FillCharacterAndLongMessages)
{
    for (size_t length : {size_t{0}, size_t{1023}, size_t{1024}, size_t{5000}, size_t{70000}}) {
        SCOPED_TRACE(length);
        std::ostringstream out;
        out.fill('*');
        VXC::OStreamLogPrinter p(&out);
        const std::string message = orvex_test::Repeat('z', length);
        PrintLiteral(p, "I ", "T", "%s", message.c_str());
        const ParsedLine line = ParseLine(out.str());
        ASSERT_TRUE(line.ok);
        ExpectOwnIds(line, '*');
        EXPECT_EQ(line.message, message);
    }
}

// The ids are written in decimal and right-aligned whatever base, alignment
// or sign flags the host left on the stream, and those flags are kept.
TEST_F(PrinterTest, IdsInDecimalWhateverTheStreamFlags)
{
    const std::ios::fmtflags cases[] = {
        std::ios::hex,
        std::ios::oct | std::ios::showbase,
        std::ios::dec | std::ios::left,
        std::ios::hex | std::ios::internal | std::ios::showpos | std::ios::uppercase,
    };
    for (const std::ios::fmtflags flags : cases) {
        SCOPED_TRACE(static_cast<int>(flags));
        for (bool stringForm : {false, true}) {
            std::ostringstream out;
            out.flags(flags);
            VXC::OStreamLogPrinter p(&out);
            PrintSample(p, stringForm);
            const ParsedLine line = ParseLine(out.str());
            ASSERT_TRUE(line.ok) << out.str();
            ExpectOwnIds(line);
            EXPECT_EQ(line.message, "m 7 x");
            EXPECT_EQ(out.flags(), flags);
        }
    }
}

// A format that cannot be applied still gives a line, with an empty
// message; the system log gets nothing for it.
TEST_F(PrinterTest, RefusedFormatGivesEmptyMessage)
{
    std::ostringstream out;
    VXC::OStreamLogPrinter p(&out);
    PrintLiteral(p, "E ", "T", "bad %");
    const ParsedLine line = ParseLine(out.str());
    ASSERT_TRUE(line.ok) << out.str();
    EXPECT_EQ(line.message, "");

    orvex_test::LogCapture capture;
    VXC::OhosLogPrinter system;
    PrintLiteral(system, "E ", "T", "bad %");
    EXPECT_TRUE(capture.Records().empty());
}

// A stream in a failed state gets nothing, not even after it is cleared
// (nothing was buffered), and a null stream is ignored.
TEST_F(PrinterTest, FailedStreamWritesNothing)
{
    for (auto state : {std::ios::failbit, std::ios::badbit}) {
        std::ostringstream out;
        VXC::OStreamLogPrinter p(&out);
        out.setstate(state);
        PrintLiteral(p, "E ", "T", "lost");
        PrintStr(p, "E ", "T", "lost");
        out.clear();
        EXPECT_EQ(out.str(), "");
    }
    VXC::OStreamLogPrinter none(nullptr);
    PrintLiteral(none, "E ", "T", "nowhere");
}

// The timestamp is local time at the moment of the call, to the millisecond.
TEST_F(PrinterTest, TimestampIsLocalTimeNow)
{
    using namespace std::chrono;
    const auto before = time_point_cast<milliseconds>(system_clock::now());
    const std::string text = VXC::Chrono::NowToString();
    const auto after = time_point_cast<milliseconds>(system_clock::now());
    ASSERT_EQ(text.size(), 23u) << text;
    struct tm local {};
    ASSERT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &local), nullptr) << text;
    ASSERT_EQ(text[19], '.');
    local.tm_isdst = -1;
    const auto stamped = time_point_cast<milliseconds>(system_clock::from_time_t(mktime(&local))) +
                         milliseconds(std::stoi(text.substr(20)));
    EXPECT_LE(before, stamped);
    EXPECT_LE(stamped, after);

    VXC::TimingLogPrinter<VXC::ConsoleLogPrinter> timed;
    const std::string prefix = timed.NowToString();
    ASSERT_EQ(prefix.size(), 24u);
    EXPECT_EQ(prefix.back(), ' ');
    EXPECT_EQ(VXC::OStreamLogPrinter(nullptr).NowToString(), "");
}

// Installed through the logger: lines in call order, and Release closes the file.
TEST_F(PrinterTest, InitFileTimingWritesEveryPassingMessage)
{
    const std::string path = dir.File("run.log");
    orvex_test::LogCapture capture;
    Logger::InitFileTiming(path);
    EXPECT_TRUE(orvex_test::LoggerPrinterIs<VXC::TimingLogPrinter<VXC::FileLogPrinter>>());
    Logger::D("T", "first %d", 1);
    Logger::V("T", "verbose");
    Logger::E(std::string("S"), std::string("second %s"), "two");
    Logger::Release();
    EXPECT_EQ(orvex_test::LoggerPrinter(), nullptr);
    EXPECT_TRUE(capture.Records().empty());

    std::istringstream lines(orvex_test::ReadFile(path));
    const struct {
        const char *level;
        const char *tag;
        const char *message;
    } expected[] = {{"D ", "T", "first 1"}, {"E ", "S", "second two"}};
    std::string text;
    for (const auto &e : expected) {
        ASSERT_TRUE(std::getline(lines, text));
        const ParsedLine line = ParseLine(text + "\n");
        ASSERT_TRUE(line.ok) << text;
        EXPECT_FALSE(line.stamp.empty());
        EXPECT_EQ(line.levelText, e.level);
        EXPECT_EQ(line.tag, e.tag);
        EXPECT_EQ(line.message, e.message);
    }
    EXPECT_FALSE(std::getline(lines, text));
}

// A file in a missing directory: the printer is installed, writes nothing,
// and the logger does not fall back to the system log.
TEST_F(PrinterTest, FileInMissingDirectoryWritesNothing)
{
    const std::string path = dir.File("missing/run.log");
    orvex_test::LogCapture capture;
    Logger::InitFileTiming(path);
    EXPECT_EQ(orvex_test::LoggerCount(), 1);
    EXPECT_TRUE(orvex_test::LoggerPrinterIs<VXC::TimingLogPrinter<VXC::FileLogPrinter>>());
    Logger::E("T", "dropped");
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_FALSE(orvex_test::Exists(path));
}

// The file is opened (and emptied) before the logger decides to keep the
// printer, so a discarded InitFileTiming still truncates it.
TEST_F(PrinterTest, DiscardedFilePrinterStillEmptiesTheFile)
{
    const std::string path = dir.File("old.log");
    {
        std::ofstream old(path);
        old << "previous run\n";
    }
    orvex_test::CoutCapture out;
    Logger::InitConsoleTiming();
    Logger::InitFileTiming(path);
    EXPECT_EQ(orvex_test::LoggerCount(), 2);
    EXPECT_TRUE(orvex_test::LoggerPrinterIs<VXC::TimingLogPrinter<VXC::ConsoleLogPrinter>>());
    EXPECT_TRUE(orvex_test::Exists(path));
    EXPECT_EQ(orvex_test::ReadFile(path), "");
    Logger::I("T", "to the console");
    EXPECT_EQ(ParseLine(out.Text()).message, "to the console");
}

// The factory's three kinds.
TEST_F(PrinterTest, FactoryBuildsEachKind)
{
    using F = VXC::LogPrinterFactory;
    auto system = F::Create(F::Category<F::kSystem>());
    auto file = F::Create(F::Category<F::kFile>(), dir.File("f.log"));
    auto console = F::Create(F::Category<F::kConsole>());
    EXPECT_NE(dynamic_cast<VXC::TimingLogPrinter<VXC::OhosLogPrinter> *>(system.get()), nullptr);
    EXPECT_NE(dynamic_cast<VXC::TimingLogPrinter<VXC::FileLogPrinter> *>(file.get()), nullptr);
    EXPECT_NE(dynamic_cast<VXC::TimingLogPrinter<VXC::ConsoleLogPrinter> *>(console.get()), nullptr);
    EXPECT_EQ(F::kSystem, 0);
    EXPECT_EQ(F::kFile, 1);
    EXPECT_EQ(F::kConsole, 2);

    orvex_test::LogCapture capture;
    PrintLiteral(*system, "E ", "T", "to the system log");
    EXPECT_TRUE(capture.Contains("to the system log", LOG_ERROR));
}

}  // namespace
