// The growing formatter and the property reader.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <string>

#include "log_test_util.h"
#include "orvex/util/property.h"
#include "orvex/util/string_format.h"

namespace {

using orvex_test::Format;

// Lengths on both sides of each buffer size tried (1024, 2048, ...): the
// text is whole, and arguments after a long one are still read correctly on
// every retry.
TEST(StringFormat, TextOfAnyLengthIsWhole)
{
    for (size_t length : {size_t{0}, size_t{1}, size_t{1022}, size_t{1023}, size_t{1024}, size_t{2047}, size_t{2048},
                          size_t{5000}, size_t{1} << 20}) {
        SCOPED_TRACE(length);
        const std::string body = orvex_test::Repeat('k', length);
        EXPECT_EQ(Format("%s", body.c_str()), body);
        EXPECT_EQ(Format("<%s|%d|%s>", body.c_str(), -12345, "tail"), "<" + body + "|-12345|tail>");
    }
}

TEST(StringFormat, MixedConversions)
{
    struct Case {
        std::string got;
        std::string expected;
    } cases[] = {
        {Format("plain"), "plain"},
        {Format("%s, %s, %d, %s\n", "file.cpp", "Func", 42, "text"), "file.cpp, Func, 42, text\n"},
        {Format("%5d|%-4u|%x|%lld", 7, 3u, 255u, -9000000000LL), "    7|3   |ff|-9000000000"},
        {Format("%%"), "%"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

// A NUL character in the output ends the text there.
TEST(StringFormat, TextStopsAtFirstNul)
{
    EXPECT_EQ(Format("ab%cdef", 0), "ab");
    EXPECT_EQ(Format("%c%s", 0, orvex_test::Repeat('n', 3000).c_str()), "");
}

// Formats the engine refuses give the empty string at once.
TEST(StringFormat, RefusedFormatGivesEmptyString)
{
    int n = 0;
    EXPECT_EQ(Format("abc%"), "");
    EXPECT_EQ(Format("count%n", &n), "");
    EXPECT_EQ(Format("%s then %a", orvex_test::Repeat('r', 3000).c_str(), 1.5), "");
    EXPECT_EQ(n, 0);
}

TEST(GetIntProperty, EveryKeyReadsAsSmallestInt)
{
    for (const char *key : {"", "persist.vendor.debug.orvex.opencl_profiler_switch", "x", "a.b.c.d.e.f"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(VXC::GetIntProperty(key), INT_MIN);
        EXPECT_EQ(static_cast<unsigned int>(VXC::GetIntProperty(key)), 0x80000000u);
    }
}

}  // namespace
