// Raw2xClient on the task runtime stand-in, driving the reference wrapped
// algorithm: starts in both modes, conversions, stops, the messages and
// timing lines of each path, and the order the tasks of one client keep.
#include "orvex/host/raw2x_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host_raw2x/wrapped_raw2x.h"
#include "log_capture.h"
#include "log_lines.h"

namespace {

using orvex_host::WrappedRaw2x;
using orvex_test::Hex;
using orvex_test::LinesFrom;
using orvex_test::LogCapture;
using Lines = std::vector<std::pair<int, std::string>>;

constexpr int kDebug = orvex_test::kLevelDebug;
constexpr int kWarn = orvex_test::kLevelWarn;
constexpr int kError = orvex_test::kLevelError;
const char *const kFile = "raw2x_client.cpp";

// Lines that are timing lines of `label`, with a number of milliseconds.
size_t TimingLines(const Lines &lines, const std::string &label)
{
    char padded[64];
    std::snprintf(padded, sizeof padded, "%-35s", label.c_str());
    const std::regex timing(R"(\[ORVEX_TIME\]===)" + std::string(padded) + R"(=== cost: \d+\.\d{6} ms\n)");
    size_t n = 0;
    for (const auto &line : lines) {
        n += line.first == kDebug && std::regex_match(line.second, timing) ? 1 : 0;
    }
    return n;
}

// Lines of one function that are not timing lines.
Lines Messages(const LogCapture &log, const std::string &function)
{
    Lines out;
    for (const auto &line : LinesFrom(log, kFile, function)) {
        if (line.second.rfind("[ORVEX_TIME]", 0) != 0) {
            out.push_back(line);
        }
    }
    return out;
}

// A 4 x 2 frame for either command, in plain memory (the algorithm only
// needs CPU addresses).
struct SmallFrame {
    explicit SmallFrame(int32_t mount = 90)
    {
        param.mountPosition = mount;
        Raw2xStreamInfo &out = param.outStreamInfo;
        out = {4, 2, 4, kRaw2xFormatYuv420Sp, yuv.data(), 0, static_cast<uint32_t>(yuv.size())};
    }
    Raw2xParam &Raw()
    {
        param.inStreamInfo = {4, 2, 4, kRaw2xFormatRaw16, raw.data(), 0, static_cast<uint32_t>(raw.size() * 2)};
        return param;
    }
    Raw2xParam &Rgb()
    {
        param.inStreamInfo = {
            4, 2, 12, orvex_host::kWrappedFormatRgb888, rgb.data(), 0, static_cast<uint32_t>(rgb.size())};
        return param;
    }
    Raw2xParam param{};
    std::vector<uint16_t> raw = std::vector<uint16_t>(8, 512);
    std::vector<uint8_t> rgb = std::vector<uint8_t>(24, 128);
    std::vector<uint8_t> yuv = std::vector<uint8_t>(12, 0);
};

TEST(Raw2xClientTest, SynchronousStartThenBothCommandsThenStop)
{
    WrappedRaw2x algo;
    LogCapture log;
    SmallFrame frame;
    {
        Raw2xClient client(&algo);
        client.Start(Raw2xStartParams{180}, false);
        EXPECT_TRUE(client.started);
        EXPECT_EQ(client.startResult, 0);
        EXPECT_EQ(algo.StartThread(), std::this_thread::get_id());
        EXPECT_EQ(algo.StartMounts(), std::vector<int32_t>{180});
        EXPECT_EQ(Messages(log, "StartImpl"), (Lines{{kDebug, "raw2xClient:" + Hex(&algo) + " mountPosition:180"}}));
        EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "StartImpl"), "__Raw2xStart"), 1u);

        EXPECT_TRUE(client.Process(frame.Raw(), Raw2yuvCommand));
        EXPECT_TRUE(client.Process(frame.Rgb(), RGB2YuvCommand));
        EXPECT_EQ(algo.CallCount().raw2yuv, 1);
        EXPECT_EQ(algo.CallCount().rgb2yuv, 1);
        EXPECT_EQ(Messages(log, "Process"),
                  (Lines{{kDebug, "Raw2x command:Raw2yuvCommand"}, {kDebug, "Raw2x command:RGB2YuvCommand"}}));
        EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "Process"), "__R2X_Process"), 2u);

        client.Stop();
        EXPECT_FALSE(client.started);
        EXPECT_FALSE(algo.Running());
        EXPECT_EQ(algo.CallCount().stop, 1);
        EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "operator()"), "__Raw2xStop"), 1u);
    }
    // The destructor stops once more: nothing to stop, one more timing line.
    EXPECT_EQ(algo.CallCount().stop, 1);
    EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "operator()"), "__Raw2xStop"), 2u);
    EXPECT_EQ(algo.CallCount().start, 1);
}

TEST(Raw2xClientTest, ProcessRightAfterAnAsynchronousStartWaitsForIt)
{
    WrappedRaw2x algo;
    LogCapture log;
    SmallFrame frame;
    Raw2xClient client(&algo);
    algo.HoldStart();
    client.Start(Raw2xStartParams{270}, true);
    // Start has returned while the start itself is still held in its task.
    ASSERT_TRUE(algo.WaitUntilStartHeld());
    EXPECT_EQ(algo.CallCount().raw2yuv, 0);
    std::thread releaser([&] { algo.ReleaseStart(); });
    EXPECT_TRUE(client.Process(frame.Raw(), Raw2yuvCommand));
    releaser.join();
    EXPECT_NE(algo.StartThread(), std::this_thread::get_id()) << "an asynchronous start runs on a worker";
    EXPECT_EQ(algo.CallCount().start, 1) << "Process did not wait and started the algorithm itself";
    EXPECT_EQ(algo.CallCount().raw2yuv, 1);
    EXPECT_TRUE(Messages(log, "Process") == (Lines{{kDebug, "Raw2x command:Raw2yuvCommand"}}));
}

TEST(Raw2xClientTest, FailedStartIsReportedByProcessWhichTriesOnceMore)
{
    const struct {
        bool async;
    } cases[] = {{true}, {false}};
    for (const auto &c : cases) {
        WrappedRaw2x algo;
        algo.SetStartResult(7);
        LogCapture log;
        SmallFrame frame(0);
        Raw2xClient client(&algo);
        client.Start(Raw2xStartParams{0}, c.async);
        EXPECT_FALSE(client.Process(frame.Raw(), Raw2yuvCommand)) << c.async;
        EXPECT_EQ(client.startResult, 7);
        EXPECT_FALSE(client.started);
        EXPECT_EQ(algo.CallCount().start, 2) << c.async;
        EXPECT_EQ(algo.CallCount().raw2yuv, 0);
        const Lines started{{kDebug, "raw2xClient:" + Hex(&algo) + " mountPosition:0"},
                            {kError, "Raw2x start is failed. ret:7 "}};
        EXPECT_EQ(Messages(log, "StartImpl"), (Lines{started[0], started[1], started[0], started[1]}));
        EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "StartImpl"), "__Raw2xStart"), 0u);
        EXPECT_EQ(Messages(log, "Process"),
                  (Lines{{kWarn, "Raw2x is not inited."}, {kError, "Raw2x start is failed. startRet:7"}}));

        // The next attempt that succeeds leaves the failure behind.
        algo.SetStartResult(0);
        EXPECT_TRUE(client.Process(frame.Raw(), Raw2yuvCommand));
        EXPECT_EQ(client.startResult, 0);
        EXPECT_TRUE(client.started);
    }
}

TEST(Raw2xClientTest, UnknownCommandIsRejectedWithoutCallingTheAlgorithm)
{
    WrappedRaw2x algo;
    SmallFrame frame;
    Raw2xClient client(&algo);
    client.Start(Raw2xStartParams{90}, false);
    LogCapture log;
    for (int value : {2, -1, 6}) {
        auto command = static_cast<Raw2YuvCommandType>(value);
        EXPECT_EQ(client.CommandToString(command), "InvalideCommand");
        EXPECT_FALSE(client.Process(frame.Raw(), command)) << value;
    }
    const auto calls = algo.CallCount();
    EXPECT_EQ(calls.raw2yuv + calls.rgb2yuv, 0);
    const Lines one{{kDebug, "Raw2x command:InvalideCommand"}, {kError, "Invalide commandType"}};
    EXPECT_EQ(Messages(log, "Process"), (Lines{one[0], one[1], one[0], one[1], one[0], one[1]}));
    EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "Process"), "__R2X_Process"), 0u);
    Raw2YuvCommandType raw = Raw2yuvCommand, rgb = RGB2YuvCommand;
    EXPECT_EQ(client.CommandToString(raw), "Raw2yuvCommand");
    EXPECT_EQ(client.CommandToString(rgb), "RGB2YuvCommand");
}

TEST(Raw2xClientTest, ProcessOnAClientNeverStartedStartsItWithTheRecordsMountPosition)
{
    WrappedRaw2x algo;
    LogCapture log;
    SmallFrame frame(270);
    Raw2xClient client(&algo);
    EXPECT_TRUE(client.Process(frame.Rgb(), RGB2YuvCommand));
    EXPECT_TRUE(client.started);
    EXPECT_EQ(algo.StartMounts(), std::vector<int32_t>{270});
    EXPECT_EQ(algo.StartThread(), std::this_thread::get_id());
    EXPECT_EQ(algo.CallCount().rgb2yuv, 1);
    EXPECT_EQ(Messages(log, "Process"),
              (Lines{{kWarn, "Raw2x is not inited."}, {kDebug, "Raw2x command:RGB2YuvCommand"}}));
    EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "StartImpl"), "__Raw2xStart"), 1u);
}

TEST(Raw2xClientTest, FailedConversionIsReportedWithItsCode)
{
    WrappedRaw2x algo;
    SmallFrame frame;
    Raw2xClient client(&algo);
    client.Start(Raw2xStartParams{90}, false);
    frame.Rgb().inStreamInfo.formatCode = kRaw2xFormatRaw16;  // not RGB: the entry refuses
    LogCapture log;
    EXPECT_FALSE(client.Process(frame.param, RGB2YuvCommand));
    EXPECT_EQ(Messages(log, "Process"),
              (Lines{{kDebug, "Raw2x command:RGB2YuvCommand"},
                     {kError, "Raw2x is failed. ret:" + std::to_string(orvex_host::kRaw2xBadFormat) +
                                  " commandType:RGB2YuvCommand"}}));
    EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "Process"), "__R2X_Process"), 1u);
}

TEST(Raw2xClientTest, StopWhenNotStartedCallsNothingAndTimesItself)
{
    WrappedRaw2x algo;
    Raw2xClient client(&algo);
    LogCapture log;
    client.Stop();
    EXPECT_EQ(algo.CallCount().stop, 0);
    EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "operator()"), "__Raw2xStop"), 1u);
    EXPECT_TRUE(orvex_test::AtOrAbove(log, kWarn).empty()) << "no warning, no error";
}

TEST(Raw2xClientTest, SecondStartWhileStartedIsANoOpThatSucceeds)
{
    for (bool async : {false, true}) {
        WrappedRaw2x algo;
        Raw2xClient client(&algo);
        client.Start(Raw2xStartParams{90}, false);
        LogCapture log;
        client.startResult = -5;  // shows that the second start writes its own result
        client.Start(Raw2xStartParams{180}, async);
        client.Sync();
        EXPECT_EQ(client.startResult, 0) << async;
        EXPECT_TRUE(client.started);
        EXPECT_EQ(algo.CallCount().start, 1) << async;
        EXPECT_EQ(Messages(log, "StartImpl"), (Lines{{kWarn, "Raw2xClient is started."}})) << async;
    }
}

TEST(Raw2xClientTest, DestructorStopsAStartedClientAfterItsPendingStart)
{
    WrappedRaw2x algo;
    LogCapture log;
    std::thread releaser;
    {
        Raw2xClient client(&algo);
        algo.HoldStart();
        client.Start(Raw2xStartParams{90}, true);
        ASSERT_TRUE(algo.WaitUntilStartHeld());
        releaser = std::thread([&] { algo.ReleaseStart(); });
    }
    releaser.join();
    // The stop queued by the destructor ran after the start had finished.
    EXPECT_EQ(algo.CallCount().start, 1);
    EXPECT_EQ(algo.CallCount().stop, 1);
    EXPECT_FALSE(algo.Running());
    EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "operator()"), "__Raw2xStop"), 1u);
}

TEST(Raw2xClientTest, NullAlgorithmStartsAndConvertsWithoutEffect)
{
    LogCapture log;
    SmallFrame frame;
    {
        Raw2xClient client;
        EXPECT_EQ(client.raw2xClient, nullptr);
        client.Start(Raw2xStartParams{90}, false);
        client.Start(Raw2xStartParams{90}, true);
        client.Sync();
        EXPECT_FALSE(client.started);
        EXPECT_EQ(client.startResult, 0);
        EXPECT_TRUE(LinesFrom(log, kFile, "StartImpl").empty());
        EXPECT_TRUE(client.Process(frame.Raw(), Raw2yuvCommand));
        auto bad = static_cast<Raw2YuvCommandType>(2);
        EXPECT_FALSE(client.Process(frame.Raw(), bad));
        EXPECT_EQ(Messages(log, "Process"), (Lines{{kWarn, "Raw2x is not inited."},
                                                   {kDebug, "Raw2x command:Raw2yuvCommand"},
                                                   {kWarn, "Raw2x is not inited."},
                                                   {kDebug, "Raw2x command:InvalideCommand"},
                                                   {kError, "Invalide commandType"}}));
        EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "Process"), "__R2X_Process"), 0u);
    }
    EXPECT_EQ(TimingLines(LinesFrom(log, kFile, "operator()"), "__Raw2xStop"), 1u);
}

TEST(Raw2xClientTest, ClientsDoNotWaitForEachOther)
{
    // One client's start is held for good while another client starts,
    // converts and stops: had it waited for the first, it would never finish.
    WrappedRaw2x held, free;
    SmallFrame frame;
    Raw2xClient first(&held);
    held.HoldStart();
    first.Start(Raw2xStartParams{90}, true);
    ASSERT_TRUE(held.WaitUntilStartHeld());
    {
        Raw2xClient second(&free);
        second.Start(Raw2xStartParams{90}, true);
        EXPECT_TRUE(second.Process(frame.Raw(), Raw2yuvCommand));
        second.Stop();
        EXPECT_EQ(free.CallCount().stop, 1);
    }
    EXPECT_EQ(held.CallCount().raw2yuv, 0);
    held.ReleaseStart();
    first.Sync();
    EXPECT_TRUE(first.started);
}

TEST(Raw2xClientTest, TasksOfOneClientKeepTheirOrderUnderManyStartsAndStops)
{
    WrappedRaw2x algo;
    SmallFrame frame;
    Raw2xClient client(&algo);
    for (int i = 0; i < 50; ++i) {
        client.Start(Raw2xStartParams{i}, true);
        client.Stop();
        EXPECT_FALSE(client.started);
    }
    EXPECT_EQ(algo.CallCount().start, 50);
    EXPECT_EQ(algo.CallCount().stop, 50);
    std::vector<int32_t> expected;
    for (int i = 0; i < 50; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(algo.StartMounts(), expected);
}

}  // namespace
