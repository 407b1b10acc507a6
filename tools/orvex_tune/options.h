// Command line of orvex_tune.
#ifndef ORVEX_TUNE_OPTIONS_H
#define ORVEX_TUNE_OPTIONS_H

#include <string>
#include <vector>

#include "selection.h"

namespace orvex_tune {

struct Options {
    std::string program;                   // .cl source or .bin program binary
    std::string jobFile;                   // empty: none
    std::vector<std::string> kernelSpecs;  // jobs given with --kernel
    std::vector<std::string> names;        // positional: jobs of the job file to run (empty: all)
    std::string output;
    bool update = false;
    bool plainBuffers = false;
    MeasureSettings measure;
    double marginPercent = 5;
    std::string chart;  // empty: no chart
    std::string trace;  // empty: no trace written
    bool quiet = false;
    bool verbose = false;
};

enum class ParseResult { kRun, kHelp, kError };

// defaultProgram is what --program defaults to.
ParseResult ParseOptions(int argc, const char *const *argv, const std::string &defaultProgram, Options *options,
                         std::string *error);
std::string HelpText(const std::string &defaultProgram);

}  // namespace orvex_tune

#endif
