// What the logger asks of vsnprintf_s: this binary puts its own vsnprintf_s
// in front of the library's (as any executable can), records each call's
// capacities and forwards it to the library's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "log_test_util.h"
#include "orvex/util/nxguardc.h"
#include "orvex/util/ohos_log_printer.h"
#include "orvex/util/string_format.h"

namespace {

using Call = std::pair<size_t, size_t>;  // destMax, count
std::vector<Call> g_calls;

using VsnprintfFn = int (*)(char *, size_t, size_t, const char *, va_list);

VsnprintfFn Library()
{
    static const auto fn = reinterpret_cast<VsnprintfFn>(dlsym(RTLD_NEXT, "vsnprintf_s"));
    return fn;
}

}  // namespace

extern "C" int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list args) noexcept
{
    g_calls.emplace_back(destMax, count);
    return Library()(dest, destMax, count, format, args);
}

namespace {

using orvex_test::Format;

std::vector<Call> Rounds(std::initializer_list<size_t> sizes)
{
    std::vector<Call> calls;
    for (size_t s : sizes) {
        calls.emplace_back(s, s - 1);
    }
    return calls;
}

class FormatCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Library(), nullptr);
        g_calls.clear();
    }
};

// The buffer starts at 1024 bytes and doubles until the text fits.
TEST_F(FormatCalls, ToStringDoublesFrom1024)
{
    const struct {
        size_t length;
        std::vector<Call> calls;
    } cases[] = {
        {0, Rounds({1024})},
        {1023, Rounds({1024})},
        {1024, Rounds({1024, 2048})},
        {4095, Rounds({1024, 2048, 4096})},
        {5000, Rounds({1024, 2048, 4096, 8192})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        g_calls.clear();
        const std::string text = orvex_test::Repeat('g', c.length);
        EXPECT_EQ(Format("%s", text.c_str()), text);
        EXPECT_EQ(g_calls, c.calls);
    }
}

// A refused format cannot be helped by a larger buffer: one round only.
TEST_F(FormatCalls, RefusedFormatIsNotRetried)
{
    int n = 0;
    for (const char *fmt : {"abc%", "x%n"}) {
        SCOPED_TRACE(fmt);
        g_calls.clear();
        EXPECT_EQ(Format(fmt, &n), "");
        EXPECT_EQ(g_calls, Rounds({1024}));
    }
}

// The system-log printer formats once into its 1024-byte buffer.
TEST_F(FormatCalls, SystemPrinterFormatsOnceInto1024Bytes)
{
    orvex_test::LogCapture capture;
    VXC::OhosLogPrinter printer;
    for (size_t length : {size_t{10}, size_t{1023}, size_t{1024}, size_t{3000}}) {
        SCOPED_TRACE(length);
        g_calls.clear();
        const std::string text = orvex_test::Repeat('s', length);
        const auto print = [&](const char *fmt, ...) {
            va_list args;
            va_start(args, fmt);
            printer.PrintStringLiteral(VXC::Logger::kInfo, "I ", "T", fmt, args);
            va_end(args);
        };
        print("%s", text.c_str());
        EXPECT_EQ(g_calls, Rounds({1024}));
    }
    EXPECT_EQ(capture.Records().size(), 2u);
}

}  // namespace
