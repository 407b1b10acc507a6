/*
 * Turns the command line into a DemoOptions. A table pairs each option's spelling with a function
 * that checks its value and stores it; ParseOptions reads the words through CommandLine, finds the
 * matching entry by index and applies it. Problems travel as error texts, an empty one meaning the
 * value was taken. Checks that involve several options wait until all words are read, so their
 * order on the command line does not matter. A repeated option overwrites its earlier value.
 */
#include "options.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "command_line.h"
#include "numbers.h"

namespace orvex_demo {

namespace {

// The help text states this limit for both sides, and the buffer sizes in the demo grow with it.
constexpr int kMaxSide = 8192;

// Takes 16 itself but not 16.5; zero and negative gains are refused. The output is left alone on
// failure.
bool ParseGain(const std::string &text, float *out)
{
    double v = 0;
    if (!orvex_tools::ParseReal(text, &v) || !(v > 0.0) || v > 16.0) {
        return false;
    }
    *out = static_cast<float>(v);
    return true;
}

// Needs exactly two commas. In "2.0,1.0,1.6" they sit at 3 and 7, so the parts are the 3
// characters from 0, the 3 from 4 and the rest from 8. Gains are stored as they parse, so a bad
// third one leaves the first two changed; the caller then reports an error.
bool ParseGains(const std::string &text, orvex_host::Raw2xSettings *s)
{
    const size_t a = text.find(',');
    // Without a first comma the second counts as missing too, so the single test below covers both
    // cases.
    const size_t b = a == std::string::npos ? a : text.find(',', a + 1);
    if (b == std::string::npos || text.find(',', b + 1) != std::string::npos) {
        return false;
    }
    return ParseGain(text.substr(0, a), &s->gainR) && ParseGain(text.substr(a + 1, b - a - 1), &s->gainG) &&
           ParseGain(text.substr(b + 1), &s->gainB);
}

// A table entry. The spec tells CommandLine how to read the word; apply receives the value and the
// options to change.
struct Option {
    orvex_tools::OptionSpec spec;
    // Returns an error text, empty when the value was taken.
    std::function<std::string(const std::string &, DemoOptions &)> apply;
};

// The limits are inclusive and appear in the message, as in "--frames must be an integer from 1 to
// 1000000, not '0'". On failure the output is not written, which is why callers that pass a local
// start it at 0.
std::string IntOption(const std::string &v, long low, long high, const char *what, long *out)
{
    int64_t n = 0;
    if (!orvex_tools::ParseSigned(v, low, high, &n)) {
        return std::string(what) + " must be an integer from " + std::to_string(low) + " to " + std::to_string(high) +
               ", not '" + v + "'";
    }
    *out = static_cast<long>(n);
    return std::string();
}

// Evenness is checked only once the number has parsed, so the range message comes first: "1" is
// out of range, "1921" is odd. The output is written even on an error, so the value counts only
// when the returned text is empty.
std::string SideOption(const std::string &v, const char *what, int *out)
{
    long n = 0;
    std::string e = IntOption(v, 2, kMaxSide, what, &n);
    if (e.empty() && n % 2 != 0) {
        e = std::string(what) + " must be even (whole 2x2 Bayer cells), not " + v;
    }
    *out = static_cast<int>(n);
    return e;
}

// A file (or folder) name: any but the empty one.
std::string NameOption(const std::string &v, const char *what, const char *kind, std::string *out)
{
    *out = v;
    return v.empty() ? std::string(what) + " needs a " + kind + " name" : std::string();
}

// Built on the first call and shared afterwards. The order of entries matters only in that
// ParseOptions copies the specs in the same order and finds an entry by its index; a new option
// needs just a new entry here and its lines in the help text.
const std::vector<Option> &Options()
{
    static const std::vector<Option> options = {
        {{"", "--width", true},
         [](const std::string &v, DemoOptions &o) { return SideOption(v, "--width", &o.width); }},
        {{"", "--height", true},
         [](const std::string &v, DemoOptions &o) { return SideOption(v, "--height", &o.height); }},
        {{"", "--pattern", true},
         [](const std::string &v, DemoOptions &o) {
             // The parser stores the pattern itself and returns whether it knew the name.
             return orvex_host::ParseBayerPattern(v, &o.settings.pattern)
                        ? std::string()
                        : "--pattern must be RGGB, GRBG, GBRG or BGGR, not '" + v + "'";
         }},
        {{"", "--input", true},
         [](const std::string &v, DemoOptions &o) { return NameOption(v, "--input", "file", &o.input); }},
        {{"", "--packing", true},
         [](const std::string &v, DemoOptions &o) {
             if (v == "le") {
                 o.packing = Packing::kLittleEndian;
             } else if (v == "mipi") {
                 o.packing = Packing::kMipi;
             } else {
                 // This return gives a std::string, so the one below must too: a lambda without a
                 // stated return type cannot mix it with a plain literal.
                 return "--packing must be le or mipi, not '" + v + "'";
             }
             return std::string();
         }},
        {{"", "--input-stride", true},
         [](const std::string &v, DemoOptions &o) {
             // Zero is refused because ParseOptions reads a stride of 0 as "not given". Whether
             // the stride can hold a row depends on width and packing, so that is checked later.
             return IntOption(v, 1, INT_MAX, "--input-stride", &o.inputStride);
         }},
        {{"", "--frames", true},
         [](const std::string &v, DemoOptions &o) {
             long n = 0;
             // Parsed into a long because IntOption writes one; the range keeps the cast to int
             // exact.
             std::string e = IntOption(v, 1, 1000000, "--frames", &n);
             o.frames = static_cast<int>(n);
             return e;
         }},
        {{"", "--raw2x", true},
         [](const std::string &v, DemoOptions &o) {
             if (v == "opencl") {
                 o.raw2x = Raw2xKind::kOpenCl;
             } else if (v == "cpu") {
                 o.raw2x = Raw2xKind::kCpu;
             } else {
                 return "--raw2x must be opencl or cpu, not '" + v + "'";
             }
             return std::string();
         }},
        {{"", "--black", true},
         [](const std::string &v, DemoOptions &o) {
             long n = 0;
             // The limit is one below 1023, the largest 10-bit sample, so at least one level stays
             // above black.
             std::string e = IntOption(v, 0, 1022, "--black", &n);
             o.settings.blackLevel = static_cast<int>(n);
             return e;
         }},
        {{"", "--gains", true},
         [](const std::string &v, DemoOptions &o) {
             return ParseGains(v, &o.settings)
                        ? std::string()
                        : "--gains must be three numbers above 0 and up to 16, as R,G,B; not '" + v + "'";
         }},
        {{"", "--threads", true},
         [](const std::string &v, DemoOptions &o) {
             long n = 0;
             std::string e = IntOption(v, 0, 256, "--threads", &n);
             o.threads = static_cast<unsigned>(n);
             return e;
         }},
        {{"", "--output-dir", true},
         [](const std::string &v, DemoOptions &o) { return NameOption(v, "--output-dir", "directory", &o.outputDir); }},
        {{"", "--yuv", true},
         [](const std::string &v, DemoOptions &o) { return NameOption(v, "--yuv", "file", &o.yuvPath); }},
        {{"", "--png", true},
         [](const std::string &v, DemoOptions &o) { return NameOption(v, "--png", "file", &o.pngPath); }},
        {{"", "--save-raw", true},
         [](const std::string &v, DemoOptions &o) { return NameOption(v, "--save-raw", "file", &o.saveRaw); }},
        {{"", "--trace", true},
         [](const std::string &v, DemoOptions &o) { return NameOption(v, "--trace", "file", &o.tracePath); }},
        {{"", "--timeline", true},
         [](const std::string &v, DemoOptions &o) { return NameOption(v, "--timeline", "file", &o.timelinePath); }},
        {{"", "--direct", false},
         [](const std::string &, DemoOptions &o) {
             // Switches take no value, so the argument is ignored. Giving one twice changes
             // nothing.
             o.direct = true;
             return std::string();
         }},
        {{"", "--burst", false},
         [](const std::string &, DemoOptions &o) {
             o.burst = true;
             return std::string();
         }},
        {{"", "--no-progress", false},
         [](const std::string &, DemoOptions &o) {
             o.progress = false;
             return std::string();
         }},
        {{"", "--verbose", false},
         [](const std::string &, DemoOptions &o) {
             o.verbose = true;
             return std::string();
         }},
    };
    return options;
}

}  // namespace

// Options are changed as words are read, so after an error some of them may already be set; the
// caller should use them only on kRun.
ParseResult ParseOptions(int argc, const char *const *argv, DemoOptions *options, std::string *error)
{
    // Help takes index 0 and has no table entry, which shifts the others by one: --width is index
    // 1 here and entry 0 in Options().
    std::vector<orvex_tools::OptionSpec> specs = {{"-h", "--help", false}};
    for (const Option &o : Options()) {
        specs.push_back(o.spec);
    }
    // The final false means no operands: a bare word such as "frame.raw" is reported as an unknown
    // option.
    orvex_tools::CommandLine words(argc, argv, specs, false);
    orvex_tools::CommandWord word;
    while (words.Next(&word)) {
        // Help wins as soon as it is reached: "--help --frames 0" prints the text, while "--frames
        // 0 --help" stops at the bad value first.
        if (word.index == 0) {
            return ParseResult::kHelp;
        }
        const std::string problem = Options()[word.index - 1].apply(word.value, *options);
        if (!problem.empty()) {
            *error = problem;
            return ParseResult::kError;
        }
    }
    // Next returns false both at the end of the words and at one it cannot take; the fault tells
    // the two apart.
    if (words.Fault() != orvex_tools::CommandFault::kNone) {
        *error = words.FaultText(word, {"unknown option '%w'", "%n needs a value", "%n takes no value"});
        return ParseResult::kError;
    }
    if (options->input.empty() && options->inputStride != 0) {
        *error = "--input-stride applies to --input files only";
        return ParseResult::kError;
    }
    // Stricter than the evenness SideOption asks for: a width of 1922 passes there but leaves two
    // samples over from groups of four.
    if (options->packing == Packing::kMipi && options->width % 4 != 0) {
        *error = "MIPI RAW10 rows hold groups of four samples: --width must be a multiple of 4";
        return ParseResult::kError;
    }
    const size_t rowBytes =
        options->packing == Packing::kMipi ? MipiRowBytes(options->width) : Le10RowBytes(options->width);
    // At 10 bits a sample, 1920 samples fill 19200 / 8 = 2400 bytes, so a stride of 2399 is
    // refused and 2400 accepted. A shorter stride would make rows overlap.
    if (options->inputStride != 0 && static_cast<size_t>(options->inputStride) < rowBytes) {
        *error = "--input-stride " + std::to_string(options->inputStride) + " is below the " +
                 std::to_string(rowBytes) + " bytes a packed row of " + std::to_string(options->width) +
                 " samples takes";
        return ParseResult::kError;
    }
    return ParseResult::kRun;
}

// The text is a fixed literal, not built from the table, so names, ranges and defaults have to be
// changed here by hand as well. The raw string ends at the first closing parenthesis followed by a
// double quote, so the text must not contain that pair.
std::string HelpText()
{
    return R"(Usage: orvex_demo [options]

Acts as a camera host: renders a test chart (or reads a RAW10 frame), hands it
to liborvexV3 through OrvexInit, OrvexGetSession and Session::Process with a
reference raw2x algorithm object, and writes the YUV image it gets back and a
PNG preview of it. Buffers come from the camera host simulator (shared
memory). Ends with a table of per-stage timings (with the Raw2xClient's start,
process and stop lines) and frames per second.

Frame:
  --width N          frame width in pixels, even, 2..8192 (default 1920)
  --height N         frame height in pixels, even, 2..8192 (default 1080)
  --pattern P        Bayer pattern of the sensor: RGGB, GRBG, GBRG or BGGR
                     (colours of the top-left 2x2 cell; default RGGB)
  --input FILE       read the RAW10 frame from FILE instead of rendering the
                     built-in chart (colour patches, grey ramp, fine detail);
                     --width, --height and --pattern describe the file
  --packing le|mipi  packing of FILE: le = little-endian 10-bit stream (sample
                     x in bits 10x..10x+9 of its row, least significant bit
                     first), mipi = MIPI RAW10 (four samples in five bytes;
                     width a multiple of 4); default le
  --input-stride N   bytes from one row of FILE to the next (default: the
                     packed row without padding)

Conversion (the raw2x object's settings):
  --raw2x KIND       opencl: kernels on the GPU runtime the library brings up
                     (default); cpu: portable C++ on several threads
  --black N          black level of the 10-bit samples, 0..1022 (default 64)
  --gains R,G,B      white-balance gains, above 0 and up to 16 (default
                     2.0,1.0,1.6); the built-in chart is rendered with the
                     matching sensor response, so its greys come out neutral
  --threads N        threads of the cpu object (default: one per processor)
  --direct           hand the library the raw2x object itself; by default the
                     library's raw2x object forwards each frame to a
                     Raw2xClient that wraps the reference algorithm (started in
                     the background at start-up, stopped at exit), as a camera
                     host drives one

Run and output:
  --frames N         process the frame N times through one session (default 1);
                     a progress bar shows on a terminal
  --burst            burst mode (OrvexSetBurstMode): the library keeps the GPU
                     runtime and the session's buffers from one frame to the
                     next instead of bringing them up and freeing them each
                     time; the image is the same
  --output-dir DIR   where the outputs go (default orvex_demo_out, created)
  --yuv FILE         YUV 4:2:0 semi-planar image (luma plane, then interleaved
                     CbCr; BT.601 studio range) (default DIR/frame.nv12)
  --png FILE         PNG preview (default DIR/frame.png)
  --save-raw FILE    also write the packed frame handed to the library: the
                     le packing, height rows of the library's pitch (width x
                     10 / 16 16-bit units, truncated, rounded up to a multiple
                     of 8 units); where a row's samples take more bytes, the
                     next row's first bytes overwrite them
  --trace FILE       write the trace of the run to FILE: the library's stages
                     and each frame as spans on the threads that ran them, in
                     the Chrome trace-event JSON format (open it in Perfetto's
                     UI, chrome://tracing or speedscope)
  --timeline FILE    draw the last frames of the run (up to 8) as a PNG: a lane
                     per thread, a box per span coloured by stage, the frames'
                     edges, a time axis in ms and each stage's mean
  --no-progress      no progress bar
  --verbose          show every message the library logs as it comes (otherwise
                     only the error messages of a frame that failed)
  -h, --help         this text

Exit status: 0 done, 1 a frame failed, 2 bad arguments, 3 a file could not be
read or written.
)";
}

}  // namespace orvex_demo
