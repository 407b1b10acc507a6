/*
 * Checks how the log entry point treats privacy markers and null arguments, by printing through it
 * and reading back what a capture object recorded.
 */
#include <gtest/gtest.h>

#include "hilog/log.h"
#include "log_capture.h"

TEST(HilogStandin, PrivacyMarkersAreFormatsAndSinkSeesWholeMessage)
{
    orvex_test::LogCapture capture;
    struct Case {
        const char *fmt;
        const char *expected;
    } cases[] = {
        {"%{public}s", "abc"},
        {"x=%{private}d y=%d %%{public}", "x=7 y=7 %{public}"},
    };
    for (const auto &c : cases) {
        capture.Clear();
        if (std::string(c.fmt) == "%{public}s") {
            EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 0x2BA4, "TAG", c.fmt, "abc"), 3);
        } else {
            // The value 7 is passed once for each of the two conversions, %{private}d and %d. The
            // %% takes no argument and yields a plain percent sign, so the braces after it stay in
            // the text.
            OH_LOG_Print(LOG_APP, LOG_INFO, 0x2BA4, "TAG", c.fmt, 7, 7);
        }
        auto records = capture.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, c.expected);
        EXPECT_EQ(records[0].tag, "TAG");
        EXPECT_EQ(records[0].level, LOG_INFO);
        EXPECT_EQ(records[0].domain, 0x2BA4u);
    }
}

TEST(HilogStandin, NullTagOrFormatIsRefused)
{
    orvex_test::LogCapture capture;
    EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 1, nullptr, "x"), -1);
    EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 1, "T", nullptr), -1);
    EXPECT_TRUE(capture.Records().empty());
}
