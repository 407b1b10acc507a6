// orvex_demo run as a person runs it: bad arguments and bad files end with
// a clear message and a non-zero status; good runs write the image, and a
// frame read back from a file (either packing) gives the same image.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "chart.h"
#include "emulation.h"
#include "options.h"
#include "png_image.h"
#include "raw10.h"
#include "reference_unpack.h"
#include "temp_dir.h"
#include "trace_json.h"

namespace {

struct Result {
    int status;
    std::string output;  // standard output and error
};

Result RunDemo(const std::string &args)
{
    const std::string command = orvex_test::ProgramCommand(ORVEX_DEMO_PATH) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "popen failed"};
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
        out.append(buf, n);
    }
    const int raw = pclose(pipe);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

std::vector<uint8_t> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DemoCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.Made()); }
    std::string Path(const std::string &name) const { return tmp.File(name); }
    orvex_test::TempDir tmp;
    const std::string dir = tmp.Path();
};

struct BadRun {
    const char *name;
    const char *args;  // "DIR" is replaced by the test's directory
    int status;
    const char *message;
    friend std::ostream &operator<<(std::ostream &os, const BadRun &b) { return os << b.name; }
};

class DemoBadRun : public DemoCli, public ::testing::WithParamInterface<BadRun> {};

TEST_P(DemoBadRun, ClearMessageAndStatus)
{
    const auto inDir = [this](std::string text) {
        for (size_t at; (at = text.find("DIR")) != std::string::npos;) {
            text.replace(at, 3, dir);
        }
        return text;
    };
    WriteAll(Path("short.raw"), std::vector<uint8_t>(100, 0));
    const Result r = RunDemo("--output-dir " + Path("out") + " " + inDir(GetParam().args));
    EXPECT_EQ(r.status, GetParam().status) << r.output;
    EXPECT_NE(r.output.find(inDir(GetParam().message)), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("PNG preview"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DemoBadRun,
    ::testing::Values(
        BadRun{"unknown_option", "--colour", 2, "orvex_demo: unknown option '--colour'"},
        BadRun{"missing_value", "--frames", 2, "--frames needs a value"},
        BadRun{"odd_width", "--width 63", 2, "--width must be even"},
        BadRun{"width_not_a_number", "--width 64px", 2, "--width must be an integer from 2 to 8192, not '64px'"},
        BadRun{"too_many_frames", "--frames 0", 2, "--frames must be an integer from 1 to 1000000"},
        BadRun{"pattern", "--pattern RGBG", 2, "--pattern must be RGGB, GRBG, GBRG or BGGR, not 'RGBG'"},
        BadRun{"gains", "--gains 1,2", 2, "--gains must be three numbers"},
        BadRun{"raw2x", "--raw2x gpu", 2, "--raw2x must be opencl or cpu, not 'gpu'"},
        BadRun{"flag_with_value", "--verbose=1", 2, "--verbose takes no value"},
        BadRun{"mipi_width", "--packing mipi --width 66 --input DIR/short.raw", 2, "multiple of 4"},
        BadRun{"stride_without_input", "--input-stride 100", 2, "--input-stride applies to --input files only"},
        BadRun{"stride_below_row", "--input DIR/short.raw --width 64 --input-stride 79", 2,
               "--input-stride 79 is below the 80 bytes"},
        BadRun{"missing_file", "--input DIR/none.raw", 3, "none.raw: No such file or directory"},
        BadRun{"directory", "--input DIR", 3, ": not a regular file"},
        BadRun{"short_file", "--input DIR/short.raw --width 64 --height 48", 3,
               "short.raw is too short: 100 bytes, but 64 x 48 samples (le, rows of 80 bytes) need 3840"},
        BadRun{"trace_without_file", "--trace", 2, "--trace needs a value"},
        BadRun{"trace_nowhere", "--width 64 --height 48 --trace DIR/none/t.json", 3,
               "cannot write trace 'DIR/none/t.json': No such file or directory"},
        BadRun{"timeline_nowhere", "--width 64 --height 48 --timeline DIR/none/t.png", 3,
               "cannot write timeline 'DIR/none/t.png': No such file or directory"}),
    [](const ::testing::TestParamInfo<BadRun> &info) { return std::string(info.param.name); });

TEST_F(DemoCli, HelpExplainsEveryOption)
{
    const Result r = RunDemo("--help");
    EXPECT_EQ(r.status, 0);
    for (const char *option : {"--width",    "--height",      "--pattern", "--input ",  "--packing",  "--input-stride",
                               "--raw2x",    "--black",       "--gains",   "--threads", "--direct",   "--frames",
                               "--burst",    "--output-dir",  "--yuv",     "--png",     "--save-raw", "--trace",
                               "--timeline", "--no-progress", "--verbose", "--help",    "Exit status"}) {
        EXPECT_NE(r.output.find(option), std::string::npos) << option;
    }
}

// The chart through the library, then the same frame read back from files
// in both packings: one image.
TEST_F(DemoCli, FilesInBothPackingsGiveTheChartsImage)
{
    const std::string common = " --raw2x cpu --width 64 --height 48 --pattern GRBG --no-progress --output-dir " + dir;
    Result r = RunDemo(common + " --save-raw " + Path("chart.raw") + " --yuv " + Path("chart.nv12") + " --png " +
                       Path("chart.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("PNG preview: " + Path("chart.png")), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 frame(s)"), std::string::npos) << r.output;
    const auto image = ReadAll(Path("chart.nv12"));
    ASSERT_EQ(image.size(), 64U * 48U * 3U / 2U);
    const auto png = ReadAll(Path("chart.png"));
    ASSERT_GT(png.size(), 24U);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(png[19], 64);  // IHDR width and height, big-endian
    EXPECT_EQ(png[23], 48);

    r = RunDemo(common + " --input " + Path("chart.raw") + " --input-stride 80 --frames 3 --yuv " + Path("le.nv12"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("3 frame(s)"), std::string::npos) << r.output;
    EXPECT_EQ(ReadAll(Path("le.nv12")), image);

    // The same samples in MIPI RAW10, packed here from the layout: four high
    // bytes, then the four pairs of low bits.
    const auto samples = orvex_test::ReferenceFrame(ReadAll(Path("chart.raw")), orvex_test::kFormatRaw10, 64, 48, 0);
    std::vector<uint8_t> mipi;
    for (size_t i = 0; i < samples.size(); i += 4) {
        uint8_t low = 0;
        for (size_t k = 0; k < 4; ++k) {
            mipi.push_back(static_cast<uint8_t>(samples[i + k] >> 2));
            low |= static_cast<uint8_t>((samples[i + k] & 3) << (2 * k));
        }
        mipi.push_back(low);
    }
    WriteAll(Path("chart.mipi"), mipi);
    r = RunDemo(common + " --input " + Path("chart.mipi") + " --packing mipi --yuv " + Path("mipi.nv12"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadAll(Path("mipi.nv12")), image);
}

// --save-raw writes exactly the frame the library is handed: height rows of
// the library's pitch, which decode into the chart's samples except those
// whose bits run past their row's pitch. Widths whose rows are longer than
// the pitch, and one whose rows fit it.
TEST_F(DemoCli, SavedRawIsTheChartAtTheLibrarysPitch)
{
    const int height = 4;
    for (int width : {14, 26, 1934, 64}) {
        const std::string raw = Path("chart" + std::to_string(width) + ".raw");
        const Result r = RunDemo(" --raw2x cpu --no-progress --width " + std::to_string(width) + " --height " +
                                 std::to_string(height) + " --output-dir " + dir + " --save-raw " + raw);
        ASSERT_EQ(r.status, 0) << r.output;
        const auto saved = ReadAll(raw);
        ASSERT_EQ(saved.size(), orvex_test::Raw10FrameBytes(width, height)) << width;
        const auto decoded = orvex_test::ReferenceFrame(saved, orvex_test::kFormatRaw10, width, height, 0);
        const auto chart = orvex_demo::RenderChart(width, height, orvex_demo::DemoOptions().settings);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (orvex_test::Raw10SampleInsideRow(width, x)) {
                    ASSERT_EQ(decoded[i], chart[i]) << "width " << width << " row " << y << " sample " << x;
                }
            }
        }
    }
}

// The client's timing rows (start, process, stop) that close the table.
std::vector<std::string> ClientTimingRows(const std::string &output)
{
    const std::regex row(R"((client start|client process|client stop) +(\d+\.\d{3}) +(\d+\.\d{3}) +(\d+\.\d{3})\n)");
    std::vector<std::string> rows;
    for (std::sregex_iterator it(output.begin(), output.end(), row), end; it != end; ++it) {
        rows.push_back((*it)[1]);
    }
    return rows;
}

// Two ways of running the same frames give one image, and the table says
// which way ran. By default the library's raw2x object forwards each frame
// to a Raw2xClient, whose timing rows close the table; --direct hands the
// library the object itself. --burst runs the frames in burst mode.
TEST_F(DemoCli, EachModeGivesTheSameImageAndSaysWhichRan)
{
    struct Mode {
        const char *flags;
        std::vector<std::string> says;
        std::vector<std::string> saysNot;
        std::vector<std::string> timingRows;
    };
    const std::vector<std::string> clientRows = {"client start", "client process", "client stop"};
    const struct {
        const char *what;
        const char *common;
        Mode modes[2];
    } cases[] = {
        {"through the client or direct",
         " --raw2x cpu --width 64 --height 48 --frames 2",
         {{"", {"CPU raw2x object through a Raw2xClient"}, {}, clientRows},
          {" --direct", {"CPU raw2x object, "}, {"client "}, {}}}},
        {"per frame or in burst mode",
         " --width 64 --height 48 --frames 3",
         {{"", {"per-frame mode: "}, {"burst mode: "}, clientRows},
          {" --burst", {"burst mode: runtime and buffers kept between frames", "3 frame(s) in "}, {}, clientRows}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> images;
        for (const Mode &m : c.modes) {
            SCOPED_TRACE(m.flags);
            const std::string yuv = Path("mode" + std::to_string(images.size()) + ".nv12");
            const Result r =
                RunDemo(std::string(c.common) + m.flags + " --no-progress --output-dir " + dir + " --yuv " + yuv);
            ASSERT_EQ(r.status, 0) << r.output;
            images.push_back(ReadAll(yuv));
            for (const std::string &text : m.says) {
                EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
            }
            for (const std::string &text : m.saysNot) {
                EXPECT_EQ(r.output.find(text), std::string::npos) << text << "\n" << r.output;
            }
            EXPECT_EQ(ClientTimingRows(r.output), m.timingRows) << r.output;
        }
        ASSERT_EQ(images[0].size(), 64U * 48U * 3U / 2U);
        EXPECT_EQ(images[1], images[0]);
    }
}

// --trace writes the run's trace: each frame a span on the host thread
// around the library's unpack and copy, the raw2x call inside it, and the
// bands on worker threads of their own within the frame's time. At 2400 x
// 1800 both the unpack and the copy (6 480 000 bytes) run in bands.
// --timeline draws it, from a trace of its own when --trace is not given.
TEST_F(DemoCli, TraceHoldsEachFrameAndItsBandsAndTheTimelineIsDrawn)
{
#ifdef ORVEX_TRACE_OFF
    GTEST_SKIP() << "built with ORVEX_TRACE off: no spans to find";
#endif
    const std::string common = " --width 2400 --height 1800 --frames 3 --no-progress --output-dir " + Path("out");
    Result r = RunDemo(common + " --trace " + Path("run.json") + " --timeline " + Path("run.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    const orvex_test::TraceRead trace = orvex_test::ReadTraceFile(Path("run.json"));
    ASSERT_EQ(trace.fault, "");
    EXPECT_TRUE(trace.open.empty());
    std::vector<orvex_test::TraceSpan> frames;
    for (const auto &s : trace.spans) {
        if (s.name == "demo.frame") {
            frames.push_back(s);
        }
    }
    ASSERT_EQ(frames.size(), 3u);
    const int64_t host = frames[0].tid;
    for (const auto &f : frames) {
        EXPECT_EQ(f.tid, host);
        EXPECT_EQ(f.depth, 0);
    }
    // Each frame: its host-thread stages inside it, its bands within its time.
    for (const auto &f : frames) {
        std::map<std::string, int> inside;
        for (const auto &s : trace.spans) {
            if (s.begin < f.begin || s.end > f.end || &s == &f || s.name == "demo.frame") {
                continue;
            }
            ++inside[s.name];
            const bool band = s.name == "orvex.unpack.band" || s.name == "orvex.copy.band";
            if (!band) {
                EXPECT_EQ(s.tid, host) << s.name;
                EXPECT_GE(s.depth, 1) << s.name;
            } else if (s.tid != host) {
                const std::string expected = s.name == "orvex.unpack.band" ? "orvex-unpack" : "orvex-copy";
                EXPECT_EQ(trace.threadNames.at(s.tid), expected) << s.name;
            }
        }
        EXPECT_EQ(inside["orvex.unpack"], 1);
        EXPECT_EQ(inside["orvex.unpack.band"], 4);  // 1800 rows: four bands of threads, none for the caller
        EXPECT_EQ(inside["demo.raw2x"], 1);
        EXPECT_EQ(inside["orvex.copy"], 1);
        EXPECT_EQ(inside["orvex.copy.band"], 5);  // four on threads, one on the host
    }
    const orvex_test::PngImage png = orvex_test::DecodePng(Path("run.png"));
    EXPECT_EQ(png.width, 1920u);
    EXPECT_GT(png.height, 200u);

    r = RunDemo(common + " --burst --timeline " + Path("burst.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(orvex_test::DecodePng(Path("burst.png")).width, 1920u);
    // The timeline's own trace is gone again.
    std::vector<std::string> left;
    DIR *out = opendir(Path("out").c_str());
    ASSERT_NE(out, nullptr);
    for (dirent *e = readdir(out); e != nullptr; e = readdir(out)) {
        left.push_back(e->d_name);
    }
    closedir(out);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".", "..", "frame.nv12", "frame.png"}));
}

}  // namespace
