// Printers and format buffers come from non-throwing allocations, which
// this binary can make fail.
#include <gtest/gtest.h>

#include <cstdarg>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "failing_new.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "logger_state.h"
#include "orvex/util/log_printer_factory.h"
#include "orvex/util/string_format.h"
#include "orvex/util/timing_log_printer.h"

namespace {

using VXC::Logger;

enum class Kind { kSystem, kConsole };

class AllocFailure : public orvex_test::FreshLoggerTest {
protected:
    void TearDown() override
    {
        orvex_test::StopFailingAllocations();
        orvex_test::FreshLoggerTest::TearDown();
    }
};

// The message is dropped and the next one tries again.
TEST_F(AllocFailure, DefaultPrinterFailureDropsOnlyThatMessage)
{
    orvex_test::LogCapture capture;
    orvex_test::FailNextAllocations(1);
    Logger::E("T", "dropped");
    EXPECT_EQ(orvex_test::LoggerPrinter(), nullptr);
    EXPECT_EQ(orvex_test::LoggerCount(), 0);
    EXPECT_TRUE(capture.Records().empty());
    Logger::E("T", "kept");
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"kept"});
    EXPECT_EQ(orvex_test::LoggerCount(), 1);
}

// A failed first installation still counts; the next message installs the
// system-log printer and sets the count to 1.
TEST_F(AllocFailure, FailedInstallCountsAndLeavesNoPrinter)
{
    orvex_test::LogCapture capture;
    orvex_test::CoutCapture out;
    orvex_test::FailNextAllocations(1);
    Logger::InitConsoleTiming();
    EXPECT_EQ(orvex_test::LoggerCount(), 1);
    EXPECT_EQ(orvex_test::LoggerPrinter(), nullptr);
    Logger::I("T", "to the system log");
    EXPECT_TRUE(orvex_test::LoggerPrinterIs<VXC::TimingLogPrinter<VXC::OhosLogPrinter>>());
    EXPECT_EQ(orvex_test::LoggerCount(), 1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"to the system log"});
    EXPECT_EQ(out.Text(), "");
}

TEST_F(AllocFailure, FactoryReturnsEmpty)
{
    using F = VXC::LogPrinterFactory;
    orvex_test::TempDir dir;
    orvex_test::FailNextAllocations(3);
    EXPECT_EQ(F::Create(F::Category<F::kSystem>()), nullptr);
    EXPECT_EQ(F::Create(F::Category<F::kFile>(), dir.File("never.log")), nullptr);
    EXPECT_EQ(F::Create(F::Category<F::kConsole>()), nullptr);
    EXPECT_FALSE(orvex_test::Exists(dir.File("never.log")));
}

// Without a format buffer the text is empty, and a stream line still has
// its head with an empty message.
TEST_F(AllocFailure, FormatBufferFailureGivesEmptyMessage)
{
    std::ostringstream out;
    VXC::OStreamLogPrinter printer(&out);
    const auto print = [&](const char *fmt, ...) {
        va_list args;
        va_start(args, fmt);
        printer.PrintStringLiteral(Logger::kError, "E ", "T", fmt, args);
        va_end(args);
    };
    orvex_test::FailNextAllocations(1);
    print("lost %d", 1);
    const orvex_test::ParsedLine line = orvex_test::ParseLine(out.str());
    ASSERT_TRUE(line.ok) << out.str();
    EXPECT_EQ(line.message, "");
    // Failing on a later, larger round gives the empty string as well.
    const std::string text = orvex_test::Repeat('w', 3000);
    out.str("");
    orvex_test::FailAllocationsFrom(2048);
    print("%s", text.c_str());
    EXPECT_EQ(orvex_test::ParseLine(out.str()).message, "");
    out.str("");
    orvex_test::FailAllocationsFrom(8192);
    print("%s", text.c_str());
    EXPECT_EQ(orvex_test::ParseLine(out.str()).message, text);
}

// Any allocation of one log call may fail, whatever its form: the call
// never throws, and the message is at worst dropped. Over every n until the
// call makes fewer than n allocations, which then prints it whole.
TEST_F(AllocFailure, EveryAllocationOfALogCallMayFail)
{
    enum class Form { kLiteral, kString };
    for (Kind kind : {Kind::kSystem, Kind::kConsole}) {
        for (Form form : {Form::kLiteral, Form::kString}) {
            SCOPED_TRACE(std::string(kind == Kind::kSystem ? "system" : "console") +
                         (form == Form::kString ? " string form" : " literal form"));
            Reset();
            if (kind == Kind::kConsole) {
                Logger::InitConsoleTiming();
            } else {
                Logger::InitSystemTiming();
            }
            const std::string tag = "TAG";
            const std::string fmt = "m %d";
            bool finished = false;
            int n = 1;
            for (; n < 1000 && !finished; ++n) {
                orvex_test::LogCapture capture;
                orvex_test::CoutCapture out;
                std::cout.clear();
                bool threw = false;
                orvex_test::FailNthAllocation(n);
                try {
                    if (form == Form::kString) {
                        Logger::E(tag, fmt, 7);
                    } else {
                        Logger::E("TAG", "m %d", 7);
                    }
                } catch (...) {
                    threw = true;
                }
                finished = orvex_test::AllocationsSinceArmed() < n;
                orvex_test::StopFailingAllocations();
                ASSERT_FALSE(threw) << "allocation " << n;
                if (finished) {
                    const std::string printed = kind == Kind::kConsole ? out.Text() : capture.Messages().at(0);
                    EXPECT_NE(printed.find("m 7"), std::string::npos) << printed;
                }
            }
            EXPECT_TRUE(finished);
            EXPECT_GT(n, 2) << "the call allocates";
        }
    }
    std::cout.clear();
}

}  // namespace
