// Front end: level filter, printer installation and release counting, the
// system-log printer and the per-level macros.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "hilog/log.h"
#include "log/orvex_log.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "logger_state.h"
#include "orvex/util/logger.h"
#include "orvex/util/timing_log_printer.h"

namespace {

using orvex_test::LogCapture;
using VXC::Logger;

using orvex_test::LoggerState;

enum class Kind { kNone, kSystem, kConsole, kOther };

const char *KindName(Kind k)
{
    static const char *const names[] = {"none", "system", "console", "other"};
    return names[static_cast<int>(k)];
}

Kind CurrentKind()
{
    if (orvex_test::LoggerPrinter() == nullptr) {
        return Kind::kNone;
    }
    if (orvex_test::LoggerPrinterIs<VXC::TimingLogPrinter<VXC::OhosLogPrinter>>()) {
        return Kind::kSystem;
    }
    if (orvex_test::LoggerPrinterIs<VXC::TimingLogPrinter<VXC::ConsoleLogPrinter>>()) {
        return Kind::kConsole;
    }
    return Kind::kOther;
}

class LoggerTest : public orvex_test::FreshLoggerTest {};

TEST_F(LoggerTest, StateStartsWithMaskOfDebugToErrorAndSetLevelKeepsIt)
{
    EXPECT_EQ(LoggerState().levelMask, Logger::kDebug | Logger::kInfo | Logger::kWarn | Logger::kError);
    Logger::SetLevel(Logger::kVerbose);
    EXPECT_EQ(LoggerState().levelMask, 30);
}

// Every level through both call forms: verbose is filtered, the others reach
// the system log at their mapped level under the prefixed tag.
TEST_F(LoggerTest, LevelFilterAndSystemLogLevels)
{
    using Literal = void (*)(const char *, const char *, ...);
    using Str = void (*)(const std::string &, std::string, ...);
    struct Case {
        const char *name;
        Literal literal;
        Str str;
        bool passes;
        int systemLevel;
    } cases[] = {
        {"V", &Logger::V, &Logger::V, false, 0},        {"D", &Logger::D, &Logger::D, true, LOG_DEBUG},
        {"I", &Logger::I, &Logger::I, true, LOG_INFO},  {"W", &Logger::W, &Logger::W, true, LOG_WARN},
        {"E", &Logger::E, &Logger::E, true, LOG_ERROR},
    };
    for (const Case &c : cases) {
        for (bool stringForm : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stringForm ? " string form" : " literal form"));
            LogCapture capture;
            if (stringForm) {
                c.str(std::string("TAG"), std::string("n=%d s=%s"), 42, "x");
            } else {
                c.literal("TAG", "n=%d s=%s", 42, "x");
            }
            const auto records = capture.Records();
            if (!c.passes) {
                EXPECT_TRUE(records.empty());
                EXPECT_EQ(CurrentKind(), Kind::kNone) << "a filtered message must not install a printer";
                continue;
            }
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].type, LOG_APP);
            EXPECT_EQ(records[0].level, c.systemLevel);
            EXPECT_EQ(records[0].domain, 0x2BA4u);
            EXPECT_EQ(records[0].tag, "REVodivaz.TAG");
            EXPECT_EQ(records[0].message, "n=42 s=x");
        }
    }
}

// A call without a tag or a format is dropped, whichever printer is
// installed; the next well-formed call is printed as usual.
TEST_F(LoggerTest, NullTagOrFormatIsDropped)
{
    const char *const none = nullptr;
    for (Kind kind : {Kind::kSystem, Kind::kConsole}) {
        SCOPED_TRACE(KindName(kind));
        Reset();
        if (kind == Kind::kConsole) {
            Logger::InitConsoleTiming();
        } else {
            Logger::InitSystemTiming();
        }
        LogCapture capture;
        orvex_test::CoutCapture console;
        Logger::E("T", none);
        Logger::E(none, "x");
        Logger::E(none, none);
        Logger::W(none, "x%d", 1);
        EXPECT_TRUE(capture.Records().empty());
        EXPECT_EQ(console.Text(), "");
        Logger::E("T", "after");
        const std::string printed = kind == Kind::kConsole ? console.Text() : capture.Records().at(0).message;
        EXPECT_NE(printed.find("after"), std::string::npos) << printed;
        EXPECT_EQ(CurrentKind(), kind);
    }
}

// Installation and release counting, step by step.
enum class Op { kMessage, kSystem, kConsole, kRelease };

struct Step {
    Op op;
    int32_t count;
    Kind kind;
};

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

void RunStep(Op op)
{
    switch (op) {
        case Op::kMessage:
            Logger::E("T", "m%d", 1);
            break;
        case Op::kSystem:
            Logger::InitSystemTiming();
            break;
        case Op::kConsole:
            Logger::InitConsoleTiming();
            break;
        case Op::kRelease:
            Logger::Release();
            break;
    }
}

TEST_F(LoggerTest, InstallationAndReleaseCounting)
{
    const Scenario scenarios[] = {
        {"first message installs the system printer; a later install only counts",
         {{Op::kMessage, 1, Kind::kSystem},
          {Op::kConsole, 2, Kind::kSystem},
          {Op::kRelease, 1, Kind::kSystem},
          {Op::kRelease, 0, Kind::kNone},
          {Op::kMessage, 1, Kind::kSystem}}},
        {"two installs before any message: the first stays, two releases remove it",
         {{Op::kConsole, 1, Kind::kConsole},
          {Op::kSystem, 2, Kind::kConsole},
          {Op::kMessage, 2, Kind::kConsole},
          {Op::kRelease, 1, Kind::kConsole},
          {Op::kRelease, 0, Kind::kNone}}},
        {"release below zero, then an install that is discarded",
         {{Op::kRelease, -1, Kind::kNone}, {Op::kConsole, 0, Kind::kNone}, {Op::kMessage, 1, Kind::kSystem}}},
        {"repeated releases keep counting down",
         {{Op::kRelease, -1, Kind::kNone},
          {Op::kRelease, -2, Kind::kNone},
          {Op::kSystem, -1, Kind::kNone},
          {Op::kSystem, 0, Kind::kNone},
          {Op::kConsole, 1, Kind::kConsole}}},
        {"an explicit system install is not recounted by messages",
         {{Op::kSystem, 1, Kind::kSystem}, {Op::kMessage, 1, Kind::kSystem}, {Op::kRelease, 0, Kind::kNone}}},
    };
    for (const Scenario &s : scenarios) {
        Reset();
        SCOPED_TRACE(s.name);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step &step = s.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            const VXC::ILogPrinter *before = orvex_test::LoggerPrinter();
            LogCapture capture;
            size_t coutBytes = 0;
            {
                orvex_test::CoutCapture out;
                RunStep(step.op);
                coutBytes = out.Text().size();
            }
            EXPECT_EQ(orvex_test::LoggerCount(), step.count);
            EXPECT_EQ(CurrentKind(), step.kind) << "printer is " << KindName(CurrentKind());
            if (before != nullptr && step.kind != Kind::kNone) {
                EXPECT_EQ(orvex_test::LoggerPrinter(), before) << "the installed printer must stay";
            }
            if (step.op == Op::kMessage) {
                EXPECT_EQ(capture.Records().size(), step.kind == Kind::kSystem ? 1u : 0u);
                EXPECT_EQ(coutBytes > 0, step.kind == Kind::kConsole);
            }
        }
    }
}

// The system log takes at most 1023 characters; a longer message is dropped
// whole, through either call form.
TEST_F(LoggerTest, SystemLogMessageLimit)
{
    for (size_t length : {size_t{0}, size_t{1}, size_t{1022}, size_t{1023}, size_t{1024}, size_t{5000}}) {
        for (bool stringForm : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (stringForm ? " string form" : " literal form"));
            const std::string text = orvex_test::Repeat('q', length);
            LogCapture capture;
            if (stringForm) {
                Logger::W(std::string("T"), std::string("%s"), text.c_str());
            } else {
                Logger::W("T", "%s", text.c_str());
            }
            const auto messages = capture.Messages();
            if (length <= 1023) {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0], text);
            } else {
                EXPECT_TRUE(messages.empty());
            }
        }
    }
}

// Called directly, the system-log printer maps every value that is not one
// of the debug to error bits to the debug level, and ignores the level text.
TEST_F(LoggerTest, SystemPrinterLevelMapping)
{
    struct Case {
        int32_t level;
        int systemLevel;
    } cases[] = {
        {Logger::kVerbose, LOG_DEBUG},
        {Logger::kDebug, LOG_DEBUG},
        {Logger::kInfo, LOG_INFO},
        {Logger::kWarn, LOG_WARN},
        {Logger::kError, LOG_ERROR},
        {0, LOG_DEBUG},
        {3, LOG_DEBUG},
        {32, LOG_DEBUG},
        {INT32_MIN, LOG_DEBUG},
    };
    VXC::OhosLogPrinter printer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        LogCapture capture;
        const auto print = [&](const char *fmt, ...) {
            va_list args;
            va_start(args, fmt);
            printer.PrintStringLiteral(static_cast<Logger::Level>(c.level), "ignored", "T", fmt, args);
            va_end(args);
            va_start(args, fmt);
            printer.PrintString(static_cast<Logger::Level>(c.level), "ignored", "T", fmt, args);
            va_end(args);
        };
        print("v%d", c.level);
        const auto records = capture.Records();
        ASSERT_EQ(records.size(), 2u);
        for (const auto &r : records) {
            EXPECT_EQ(r.level, c.systemLevel);
            EXPECT_EQ(r.message, "v" + std::to_string(c.level));
        }
    }
}

// The macros add "file, function, line, " and log under "ORVEX_NEW_AP".
TEST_F(LoggerTest, MacrosPrefixFileFunctionAndLine)
{
    LogCapture capture;
    const int first = __LINE__ + 1;
    ORVEX_LOGD("d %d\n", 1);
    ORVEX_LOGI("i %s\n", "two");
    ORVEX_LOGW("w\n");
    ORVEX_LOGE("e %u\n", 4u);
    ORVEX_LOGV("verbose is filtered\n");
    const struct {
        int level;
        const char *message;
    } expected[] = {{LOG_DEBUG, "d 1\n"}, {LOG_INFO, "i two\n"}, {LOG_WARN, "w\n"}, {LOG_ERROR, "e 4\n"}};
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].level, expected[i].level);
        EXPECT_EQ(records[i].tag, "REVodivaz.ORVEX_NEW_AP");
        EXPECT_EQ(records[i].message,
                  orvex_test::Prefixed("logger_test.cpp", "TestBody", first + i, expected[i].message));
    }
}

}  // namespace
