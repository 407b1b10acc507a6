// orvex_demo: a camera host around liborvexV3 (see --help).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chart.h"
#include "host_raw2x/wrapped_raw2x.h"
#include "host_sim/host_sim.h"
#include "image_out.h"
#include "input.h"
#include "options.h"
#include "orvex/host/frame_records.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/raw2x_client.h"
#include "orvex/host/session.h"
#include "orvex/util/packed_raw.h"
#include "output_file.h"
#include "raw10.h"
#include "raw2x_objects.h"
#include "run_trace.h"
#include "stage_clock.h"
#include "utils/common/orvex_trace.h"
#ifdef ORVEX_DEMO_TIMELINE
#include "timeline_png.h"
#endif

namespace {

using namespace orvex_demo;
using orvex_tools::WriteFile;
using orvex_tools::WritePng;

// The exit statuses are part of the tool's interface: the help text lists the same numbers.
constexpr int kExitFrameFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFile = 3;
constexpr int kFormatPacked10 = 10;
// The span around each Session::Process call: a frame, to the timeline.
#define ORVEX_DEMO_FRAME_SPAN "demo.frame"

// Looks at the last character, so dir must not be empty; NameOption refuses an empty --output-dir.
// Both "out" and "out/" with "frame.png" give "out/frame.png".
std::string JoinPath(const std::string &dir, const std::string &name)
{
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// realpath resolves existing paths only, so Run calls this after writing the files; on failure the
// path is shown as given.
std::string Absolute(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Creates one level only: a missing parent is an error. An existing path is accepted if it is a
// directory or a link to one, which the stat call decides, since EEXIST is also what mkdir gives
// for a plain file.
bool MakeDirectory(const std::string &dir, std::string *error)
{
    if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat st {};
        if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return true;
        }
        errno = ENOTDIR;
    }
    *error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
}

// Redraws one terminal line in place by starting each update with a carriage return. It stays
// silent for a single frame or when stderr is not a terminal, so redirected output holds no bar.
class ProgressBar {
public:
    ProgressBar(int frameCount, bool wanted) :
        total(frameCount), enabled(wanted && frameCount > 1 && isatty(STDERR_FILENO))
    {}
    void Show(int done)
    {
        if (!enabled) {
            return;
        }
        const int width = 40;
        // With 3 of 8 frames done, 3 * 40 / 8 gives 15 hashes and leaves 25 dots. Total is at
        // least 2 here, as enabled requires it.
        const int filled = static_cast<int>(static_cast<long long>(done) * width / total);
        std::fprintf(stderr, "\r[%s%s] %d/%d frames", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total);
        if (done == total) {
            std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    }
    // Ends the half-finished line, so that the error messages that follow start on a line of their
    // own.
    void Abandon()
    {
        if (enabled) {
            std::fputc('\n', stderr);
        }
    }

private:
    int total;
    bool enabled;
};

// Prints mean, minimum and maximum. An empty list prints no row, which is how PrintTable drops the
// client rows when there are no timings for them.
void PrintRow(const char *name, const std::vector<double> &values)
{
    if (values.empty()) {
        return;
    }
    double sum = 0.0;
    double low = values[0];
    double high = low;
    for (const double v : values) {
        sum += v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    std::printf("%-20s %12.3f %12.3f %12.3f\n", name, sum / values.size(), low, high);
}

void PrintTable(StageClock &clock, double wallMs, bool burst)
{
    const auto &frames = clock.Frames();
    if (frames.empty()) {
        return;
    }
    std::printf("\n%s\n", burst ? "burst mode: runtime and buffers kept between frames"
                                : "per-frame mode: runtime brought up and buffers allocated for each frame");
    std::printf("\n%-20s %12s %12s %12s\n", "stage", "mean ms", "min ms", "max ms");
    // Frames are stored one after another with a value per stage; this gathers one stage's value
    // from every frame to make a row.
    for (int stage = 0; stage < kStageCount; ++stage) {
        std::vector<double> values;
        for (const auto &f : frames) {
            values.push_back(f[static_cast<size_t>(stage)]);
        }
        PrintRow(StageClock::StageName(stage), values);
    }
    // What the Raw2xClient timed itself (none on the direct path).
    const struct {
        const char *name;
        const char *label;
    } clientRows[] = {
        {"client start", "__Raw2xStart"}, {"client process", "__R2X_Process"}, {"client stop", "__Raw2xStop"}};
    for (const auto &row : clientRows) {
        PrintRow(row.name, clock.TimingLines(row.label));
    }
    // Ten frames in 500 ms give 10 * 1000 / 500 = 20.00 frames per second; a zero duration prints
    // 0 instead of dividing by it.
    std::printf("\n%zu frame(s) in %.1f ms: %.2f frames per second\n", frames.size(), wallMs,
                wallMs > 0.0 ? frames.size() * 1000.0 / wallMs : 0.0);
}

// Hands the code back so that a caller can report and return in one statement.
int Fail(int code, const std::string &message)
{
    std::fprintf(stderr, "orvex_demo: %s\n", message.c_str());
    return code;
}

// --trace and --timeline: the trace runs from before OrvexInit to after
// OrvexDestroy. A timeline without --trace draws from a trace file of its
// own in the output directory, removed afterwards.
class RunTrace {
public:
    // Runs on every way out of Run once the object exists. The name is set only for a file mkstemp
    // made, so a file named by --trace is kept.
    ~RunTrace()
    {
        if (!temporary.empty()) {
            unlink(temporary.c_str());
        }
    }
    // With --trace the trace goes to that file, with --timeline alone to a temporary one, and with
    // neither nothing starts and the call succeeds. The output directory must already exist, so
    // Run creates it first.
    bool Start(const DemoOptions &o, std::string *error)
    {
        path = o.tracePath;
        if (path.empty() && !o.timelinePath.empty()) {
            std::string name = JoinPath(o.outputDir, ".timeline-trace.XXXXXX");
            // mkstemp replaces the X's in place, so the path is known only afterwards. The file is
            // then reopened by name, and this descriptor is not needed.
            const int fd = mkstemp(&name[0]);
            if (fd < 0) {
                *error = "cannot write a trace for the timeline in " + o.outputDir + ": " + std::strerror(errno);
                return false;
            }
            close(fd);
            path = temporary = name;
        }
        return path.empty() || orvex_tools::StartRunTrace(path, error);
    }
    bool End(const DemoOptions &o, const std::string &title, std::string *error)
    {
        if (path.empty()) {
            return true;
        }
        // The trace must be complete before the timeline is drawn, because the drawing reads it
        // back from the file.
        if (!orvex_tools::EndRunTrace(path, error)) {
            return false;
        }
#ifdef ORVEX_DEMO_TIMELINE
        if (!o.timelinePath.empty()) {
            orvex_timeline::TimelineOptions t;
            t.height = 0;  // as high as its lanes need
            t.frameSpan = ORVEX_DEMO_FRAME_SPAN;
            t.title = title;
            return orvex_timeline::WriteTimelineOfFile(o.timelinePath, path, t, error);
        }
#else
        (void)o;
        (void)title;
#endif
        return true;
    }

private:
    std::string path;
    std::string temporary;
};

// A default run at 1920 x 1080 with OpenCL reads "orvex_demo: 1920 x 1080, OpenCL raw2x object
// through a Raw2xClient, per-frame mode".
std::string RunTitle(const DemoOptions &o)
{
    return std::string("orvex_demo: ") + std::to_string(o.width) + " x " + std::to_string(o.height) + ", " +
           (o.raw2x == Raw2xKind::kOpenCl ? "OpenCL" : "CPU") + " raw2x object" +
           (o.direct ? "" : " through a Raw2xClient") + ", " + (o.burst ? "burst" : "per-frame") + " mode";
}

// Prepares the input and output directory before touching the library, then runs the frames, shuts
// the library down, ends the trace and at last writes the images. Problems with input files or the
// directory therefore show up before any frame runs.
int Run(const DemoOptions &o)
{
    std::string error;
#ifndef ORVEX_DEMO_TIMELINE
    if (!o.timelinePath.empty()) {
        return Fail(kExitUsage, "--timeline: this build of the demo has no cairo or nlohmann-json to draw with");
    }
#endif
    std::vector<uint16_t> samples;
    if (o.input.empty()) {
        samples = RenderChart(o.width, o.height, o.settings);
    } else if (!ReadRawFile(o, &samples, &error)) {
        return Fail(kExitFile, error);
    }
    // The library takes format 10: the little-endian stream with its own row pitch.
    const size_t pitch = Raw10PitchBytes(o.width);
    std::vector<uint8_t> packed = PackLe10(samples.data(), o.width, o.height, pitch);
    if (!MakeDirectory(o.outputDir, &error)) {
        return Fail(kExitFile, error);
    }
    if (!o.saveRaw.empty() && !WriteFile(o.saveRaw, packed.data(), packed.size(), &error)) {
        return Fail(kExitFile, error);
    }

    RunTrace trace;
    if (!trace.Start(o, &error)) {
        return Fail(kExitFile, error);
    }

    // Buffers come from one pool, as a camera host keeps one: its pages are
    // faulted in by the first frame only.
    orvex_host::HostSim host;
    const uint64_t frameBytes = static_cast<uint64_t>(o.width) * static_cast<uint64_t>(o.height) * 2;
    // Room for two buffers of two bytes a pixel, plus 1 MiB. At the largest size, 8192 x 8192,
    // that is 2 * 134217728 + 1048576 = 269484032 bytes, which still fits in 32 bits.
    host.UsePool(static_cast<uint32_t>(frameBytes * 2 + (1u << 20)));
    nxa_algo_mem_allocator_t allocator = host.Allocator();
    StageClock clock(o.verbose);
    std::unique_ptr<Raw2xObject> algorithm = MakeRaw2x(o.raw2x, o.settings, o.threads);
    if (!algorithm) {
        return Fail(kExitFrameFailed, "out of memory for the raw2x object");
    }
    // Both paths end in this wrapper, so its timings and LastStatus cover the direct and the
    // client run alike. Each object below keeps a pointer to the one before it; declared in this
    // order, they are destroyed users first.
    TimedRaw2x timed(algorithm.get(), &clock);
    // By default the library's raw2x object forwards to a Raw2xClient around
    // the reference wrapped algorithm, whose conversion is the chosen object.
    orvex_host::WrappedRaw2x wrapped(&timed);
    Raw2xClient client(&wrapped);
    ClientRaw2x viaClient(&client);
    if (!o.direct) {
        client.Start(Raw2xStartParams{0}, true);
    }
    Raw2xObject *raw2x = o.direct ? static_cast<Raw2xObject *>(&timed) : &viaClient;
    OrvexInitInfo info{&allocator, raw2x};
    OrvexInit(&info);
    if (OrvexSetBurstMode(o.burst ? 1 : 0) != ORVEX_OK) {
        OrvexDestroy();
        return Fail(kExitFrameFailed, "OrvexSetBurstMode could not switch burst mode");
    }
    Session *session = OrvexGetSession();
    if (session == nullptr) {
        OrvexDestroy();
        return Fail(kExitFrameFailed, "OrvexGetSession gave no session");
    }
    session->SetYuvWidth(static_cast<unsigned>(o.width));
    session->SetYuvHeight(static_cast<unsigned>(o.height));
    // The stride equals the width, so the image comes without row padding, as Nv12ToRgb and the
    // .nv12 file expect.
    session->SetYuvStride(static_cast<unsigned>(o.width));

    // A luma byte per pixel and half as many chroma bytes: 1920 x 1080 takes 3110400. Even sides
    // keep the division exact.
    const size_t yuvBytes = static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 3 / 2;
    std::vector<uint8_t> yuv(yuvBytes, 0);
    ProgressBar bar(o.frames, o.progress);
    int status = 0;
    int frame = 0;
    const Clock::time_point start = Clock::now();
    // Stops at the first failing frame. The increment still runs after it, so frame then holds its
    // number counted from 1: a failure in the third pass leaves 3 for the message below.
    for (; frame < o.frames && status == 0; ++frame) {
        camera::MetaFrame meta{};
        meta.format = kFormatPacked10;  // the stage rewrites format and stride: set them for every frame
        meta.width = o.width;
        meta.height = o.height;
        meta.stride = static_cast<int32_t>(pitch);
        OrvexRunInfo run{packed.data(), nullptr, yuv.data(), nullptr};
        clock.BeginFrame();
        {
            // The inner braces end the span as soon as Process returns, leaving the clock and the
            // progress bar outside it.
            ORVEX_TRACE_SPAN(ORVEX_DEMO_FRAME_SPAN);
            status = session->Process(&meta, &run);
        }
        clock.EndFrame();
        bar.Show(frame + 1);
    }
    // Covers the whole loop, including the progress output between frames, but not start-up or
    // shutdown.
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Shutdown goes from the user to the used: burst mode off, then the session, then the library,
    // and the client last, since the library's raw2x object forwards to it.
    OrvexSetBurstMode(0);
    session->Destory();
    OrvexDestroy();
    if (!o.direct) {
        client.Stop();
    }
    // A failed frame's trace is written too: it shows how far the frame got.
    if (!trace.End(o, RunTitle(o), &error)) {
        // A trace failure decides the exit status only when the frames succeeded; otherwise it is
        // printed and the frame's failure is reported below.
        if (status == 0) {
            return Fail(kExitFile, error);
        }
        std::fprintf(stderr, "orvex_demo: %s\n", error.c_str());
    }
    if (status != 0) {
        bar.Abandon();
        for (const std::string &line : clock.FrameErrors()) {
            std::fprintf(stderr, "%s%s", line.c_str(), line.back() == '\n' ? "" : "\n");
        }
        std::string why = "Session::Process returned " + std::to_string(status);
        if (timed.LastStatus() != 0) {
            why += "; the raw2x object returned " + std::to_string(timed.LastStatus()) + " (" +
                   orvex_host::Raw2xStatusText(timed.LastStatus()) + ")";
        }
        return Fail(kExitFrameFailed, "frame " + std::to_string(frame) + " failed: " + why);
    }

    const std::string yuvPath = o.yuvPath.empty() ? JoinPath(o.outputDir, "frame.nv12") : o.yuvPath;
    const std::string pngPath = o.pngPath.empty() ? JoinPath(o.outputDir, "frame.png") : o.pngPath;
    const std::vector<uint8_t> rgb = Nv12ToRgb(yuv.data(), o.width, o.height);
    // The second write is skipped when the first fails, so error holds the reason of the one that
    // failed.
    if (!WriteFile(yuvPath, yuv.data(), yuv.size(), &error) ||
        !WritePng(pngPath, rgb.data(), o.width, o.height, &error)) {
        return Fail(kExitFile, error);
    }
    std::printf("%s raw2x object%s, %d x %d %s, %s\n", o.raw2x == Raw2xKind::kOpenCl ? "OpenCL" : "CPU",
                o.direct ? "" : " through a Raw2xClient", o.width, o.height,
                orvex_host::BayerPatternName(o.settings.pattern), o.input.empty() ? "built-in chart" : o.input.c_str());
    PrintTable(clock, wallMs, o.burst);
    std::printf("\nYUV image:   %s\nPNG preview: %s\n", Absolute(yuvPath).c_str(), Absolute(pngPath).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    InstallQuietLog();
    DemoOptions options;
    std::string error;
    switch (ParseOptions(argc, argv, &options, &error)) {
        case ParseResult::kHelp:
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        case ParseResult::kError:
            std::fprintf(stderr, "orvex_demo: %s\nTry 'orvex_demo --help'.\n", error.c_str());
            return kExitUsage;
        case ParseResult::kRun:
            break;
    }
    return Run(options);
}
