// Command line of orvex_demo.
#ifndef ORVEX_DEMO_OPTIONS_H
#define ORVEX_DEMO_OPTIONS_H

#include <string>

#include "host_raw2x/raw2x_settings.h"
#include "raw10.h"

namespace orvex_demo {

enum class Raw2xKind { kOpenCl, kCpu };

struct DemoOptions {
    DemoOptions()
    {
        settings.gainR = 2.0f;
        settings.gainB = 1.6f;
    }

    int width = 1920;
    int height = 1080;
    orvex_host::Raw2xSettings settings;  // pattern, black level, gains
    std::string input;                   // empty: the built-in chart
    Packing packing = Packing::kLittleEndian;
    long inputStride = 0;  // bytes per row of the input file; 0: tightly packed
    int frames = 1;
    Raw2xKind raw2x = Raw2xKind::kOpenCl;
    unsigned threads = 0;  // CPU object; 0: one per processor
    bool direct = false;   // the library calls the raw2x object itself, not through a Raw2xClient
    bool burst = false;    // burst mode: the library keeps the runtime and the buffers between frames
    std::string outputDir = "orvex_demo_out";
    std::string yuvPath;       // empty: <outputDir>/frame.nv12
    std::string pngPath;       // empty: <outputDir>/frame.png
    std::string saveRaw;       // empty: not written
    std::string tracePath;     // empty: no trace written
    std::string timelinePath;  // empty: no timeline drawn
    bool progress = true;
    bool verbose = false;
};

enum class ParseResult { kRun, kHelp, kError };

// Fills *options from the arguments; on kError *error says what is wrong.
ParseResult ParseOptions(int argc, const char *const *argv, DemoOptions *options, std::string *error);
std::string HelpText();

}  // namespace orvex_demo

#endif
