// The printers' virtual slots, called by position the way code built
// against the library's headers calls them: destructors (complete, deleting),
// PrintStringLiteral, PrintString, NowToString.
#include <gtest/gtest.h>

#include <cstdarg>
#include <sstream>
#include <string>

#include "hilog/log.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "open_descriptors.h"
#include "orvex/util/timing_log_printer.h"

namespace {

using VXC::Logger;

enum Slot { kCompleteDtor = 0, kDeletingDtor = 1, kPrintStringLiteral = 2, kPrintString = 3, kNowToString = 4 };

using LiteralFn = void (*)(void *, Logger::Level, const char *, const char *, const char *, va_list);
using StringFn = void (*)(void *, Logger::Level, const std::string &, const std::string &, const std::string &,
                          va_list);
using NowFn = std::string (*)(void *);
using DeleteFn = void (*)(void *);

template <typename Fn>
Fn SlotOf(void *object, Slot slot)
{
    void **vtable = *static_cast<void ***>(object);
    return reinterpret_cast<Fn>(vtable[slot]);
}

void CallLiteral(void *p, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SlotOf<LiteralFn>(p, kPrintStringLiteral)(p, Logger::kWarn, "W ", "TAG", fmt, args);
    va_end(args);
}

void CallString(void *p, std::string fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SlotOf<StringFn>(p, kPrintString)(p, Logger::kWarn, "W ", "TAG", fmt, args);
    va_end(args);
}

TEST(PrinterSlots, SystemPrinterPrintsThroughSlotsTwoAndThree)
{
    orvex_test::LogCapture capture;
    auto *p = new VXC::TimingLogPrinter<VXC::OhosLogPrinter>();
    VXC::ILogPrinter *base = p;
    CallLiteral(base, "literal %d", 1);
    CallString(base, "string %d", 2);
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "literal 1");
    EXPECT_EQ(records[1].message, "string 2");
    EXPECT_EQ(records[0].level, LOG_WARN);
    EXPECT_EQ(records[0].tag, "REVodivaz.TAG");
    EXPECT_EQ(SlotOf<NowFn>(base, kNowToString)(base).size(), 24u);
    SlotOf<DeleteFn>(base, kDeletingDtor)(base);
}

TEST(PrinterSlots, StreamPrinterSlots)
{
    std::ostringstream out;
    VXC::OStreamLogPrinter plain(&out);
    CallLiteral(&plain, "a%s", "1");
    CallString(&plain, "b%s", "2");
    std::istringstream lines(out.str());
    std::string first, second;
    ASSERT_TRUE(std::getline(lines, first));
    ASSERT_TRUE(std::getline(lines, second));
    EXPECT_EQ(orvex_test::ParseLine(first + "\n").message, "a1");
    EXPECT_EQ(orvex_test::ParseLine(second + "\n").message, "b2");
    EXPECT_EQ(SlotOf<NowFn>(&plain, kNowToString)(&plain), "");

    VXC::TimingLogPrinter<VXC::ConsoleLogPrinter> console;
    const std::string stamp = SlotOf<NowFn>(&console, kNowToString)(&console);
    EXPECT_EQ(stamp, orvex_test::ParseLine(stamp + "     1      1 D REVodivaz.T: \n").stamp);
}

// The deleting destructor in slot 1 closes the file; the complete one in
// slot 0 does too, without freeing the object.
TEST(PrinterSlots, DestructorSlotsCloseTheFile)
{
    orvex_test::TempDir dir;
    ASSERT_TRUE(dir.Made());
    const int before = orvex_test::OpenDescriptors();

    VXC::ILogPrinter *heap = new VXC::TimingLogPrinter<VXC::FileLogPrinter>(dir.File("a.log"));
    EXPECT_EQ(orvex_test::OpenDescriptors(), before + 1);
    SlotOf<DeleteFn>(heap, kDeletingDtor)(heap);
    EXPECT_EQ(orvex_test::OpenDescriptors(), before);

    alignas(VXC::FileLogPrinter) unsigned char storage[sizeof(VXC::FileLogPrinter)];
    auto *placed = new (storage) VXC::FileLogPrinter(dir.File("b.log"));
    EXPECT_EQ(orvex_test::OpenDescriptors(), before + 1);
    SlotOf<DeleteFn>(placed, kCompleteDtor)(placed);
    EXPECT_EQ(orvex_test::OpenDescriptors(), before);
}

}  // namespace
