/*
 * Turns the command line into an Options value, or into the reason why it cannot be used. The
 * option table tells the shared word reader which spellings exist and which take a value; each
 * option it yields is stored, and range-checked where it is a number, in a local Options, while
 * plain words become kernel names. Rules that involve several options are tested after the last
 * word, because options may come in any order. The caller's Options is assigned only when
 * everything has passed.
 */
#include "options.h"

#include "command_line.h"
#include "numbers.h"

namespace orvex_tune {

namespace {

using orvex_tools::ParseReal;
using orvex_tools::ParseSigned;

// The cast loses nothing as long as the bounds fit an int, as the callers' 1 to 1000 do. On
// failure *value keeps what it had.
bool IntInRange(const std::string &text, int64_t min, int64_t max, int *value)
{
    int64_t v = 0;
    if (!ParseSigned(text, min, max, &v)) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// Each option once: its two spellings and whether it takes a value.
const std::vector<orvex_tools::OptionSpec> kOptions = {
    {"-h", "--help", false},  {"-p", "--program", true},  {"-j", "--jobs", true},         {"-k", "--kernel", true},
    {"-o", "--output", true}, {"-u", "--update", false},  {"", "--plain-buffers", false}, {"-n", "--runs", true},
    {"", "--warmup", true},   {"-m", "--margin", true},   {"", "--prune", true},          {"-c", "--chart", true},
    {"-q", "--quiet", false}, {"-v", "--verbose", false}, {"", "--trace", true},
};

// Stores one option's value; false (with the reason) when it is out of range.
bool Apply(const std::string &option, const std::string &v, Options &o, std::string *error)
{
    // Options are told apart by their long name, whichever spelling was typed: -n 7 arrives as
    // --runs. A repeated option overwrites the earlier value, except --kernel, which collects. A
    // new option needs a row in the table and a branch here; without the branch it would be
    // accepted and do nothing.
    if (option == "--program") {
        o.program = v;
    } else if (option == "--jobs") {
        o.jobFile = v;
    } else if (option == "--kernel") {
        o.kernelSpecs.push_back(v);
    } else if (option == "--output") {
        o.output = v;
    } else if (option == "--chart") {
        o.chart = v;
    } else if (option == "--trace") {
        o.trace = v;
    } else if (option == "--update") {
        o.update = true;
    } else if (option == "--plain-buffers") {
        o.plainBuffers = true;
    } else if (option == "--quiet") {
        o.quiet = true;
    } else if (option == "--verbose") {
        o.verbose = true;
    } else if (option == "--runs") {
        // At least one timed run is needed, as a candidate's time is the median of its timed runs.
        if (!IntInRange(v, 1, 1000, &o.measure.runs)) {
            *error = "--runs needs a number of timed runs from 1 to 1000, not '" + v + "'";
            return false;
        }
    } else if (option == "--warmup") {
        if (!IntInRange(v, 1, 1000, &o.measure.warmups)) {
            *error = "--warmup needs a number of discarded runs from 1 to 1000, not '" + v + "'";
            return false;
        }
    } else if (option == "--margin") {
        // At 5, a default of 2.0 ms is beaten only by a time below 1.9 ms. 100 is excluded because
        // the limit would then be 0 and no candidate could get below it.
        if (!ParseReal(v, &o.marginPercent) || o.marginPercent < 0 || o.marginPercent >= 100) {
            *error = "--margin needs a percentage from 0 to below 100, not '" + v + "'";
            return false;
        }
    } else if (option == "--prune") {
        double f = 0;
        // Between 0 and 1 a factor would put the limit below the fastest time itself. With 3 and a
        // fastest candidate of 2 ms, those over 6 ms are dropped.
        if (!ParseReal(v, &f) || (f != 0 && f < 1) || f > 1e6) {
            *error = "--prune needs 0 (off) or a factor of at least 1, not '" + v + "'";
            return false;
        }
        o.measure.pruneFactor = f;
    }
    return true;
}

}  // namespace

ParseResult ParseOptions(int argc, const char *const *argv, const std::string &defaultProgram, Options *options,
                         std::string *error)
{
    Options o;
    // Set before the words are read, so that --program replaces it.
    o.program = defaultProgram;
    orvex_tools::CommandLine words(argc, argv, kOptions, true);
    orvex_tools::CommandWord word;
    while (words.Next(&word)) {
        if (word.spec == nullptr) {
            o.names.push_back(word.value);
            continue;
        }
        // Returns at once, before the checks for required options, so --help works alone; words
        // after it are not looked at.
        if (std::string(word.spec->longName) == "--help") {
            return ParseResult::kHelp;
        }
        if (!Apply(word.spec->longName, word.value, o, error)) {
            return ParseResult::kError;
        }
    }
    // The loop ends both at the last word and at a faulty one; only the fault tells which. The
    // word still describes the place where reading stopped, and the message needs it.
    if (words.Fault() != orvex_tools::CommandFault::kNone) {
        *error = words.FaultText(word, {"unknown option %n", "option %n needs a value", "option %n takes no value"});
        return ParseResult::kError;
    }
    if (o.output.empty()) {
        *error = "no output file: give --output FILE";
        return ParseResult::kError;
    }
    // The default given by main is not empty, so only a --program with an empty value can get
    // here.
    if (o.program.empty()) {
        *error = "no program: give --program FILE.cl or FILE.bin";
        return ParseResult::kError;
    }
    if (o.jobFile.empty() && o.kernelSpecs.empty()) {
        *error = "nothing to tune: give --jobs FILE or --kernel 'NAME GLOBAL ARG...'";
        return ParseResult::kError;
    }
    // Names are matched against the job file alone, not against --kernel jobs, so without a file
    // none could be found.
    if (!o.names.empty() && o.jobFile.empty()) {
        *error = "kernel names select jobs of a job file: give --jobs FILE";
        return ParseResult::kError;
    }
    *options = std::move(o);
    return ParseResult::kRun;
}

// The default program is inserted from the argument, but the other defaults are typed into the
// text: 5 runs, 1 warm-up, margin 5 and prune factor 3 repeat the initial values in Options and
// MeasureSettings and have to be changed together with them.
std::string HelpText(const std::string &defaultProgram)
{
    return "usage: orvex_tune [options] --output FILE [NAME...]\n"
           "\n"
           "Measures the local work sizes of OpenCL kernels through the GPU runtime and\n"
           "writes the tuned work-size file the runtime reads at bring-up.\n"
           "\n"
           "  -p, --program FILE   .cl source or .bin program binary (default\n"
           "                       " +
           defaultProgram +
           ")\n"
           "  -j, --jobs FILE      job file: one 'NAME GLOBAL ARG...' line per kernel;\n"
           "                       NAME... on the command line picks some of its jobs\n"
           "  -k, --kernel JOB     one job given on the command line (repeatable)\n"
           "  -o, --output FILE    the tuned work-size file to write\n"
           "  -u, --update         keep the entries of FILE for kernels not tuned now\n"
           "      --plain-buffers  buffers in process memory the runtime wraps, not shared\n"
           "                       memory it imports (for drivers that import only dma-bufs)\n"
           "  -n, --runs N         timed runs per candidate (default 5)\n"
           "      --warmup N       discarded runs before them (default 1)\n"
           "  -m, --margin PCT     write an entry only when the best time is more than PCT\n"
           "                       percent below the implementation's choice (default 5)\n"
           "      --prune F        drop a candidate over F times the fastest of the first\n"
           "                       timed round (default 3; 0 measures all fully)\n"
           "  -c, --chart FILE     PNG chart of time against local size per kernel\n"
           "      --trace FILE     the trace of the run (bring-up, each job, each launch):\n"
           "                       Chrome trace-event JSON, for Perfetto's UI or speedscope\n"
           "  -q, --quiet          no progress while measuring\n"
           "  -v, --verbose        every candidate in the tables, and the runtime's messages\n"
           "  -h, --help           this text\n"
           "\n"
           "A job is NAME GLOBAL ARG...: GLOBAL is 1 to 3 sizes joined by 'x' (2000x1500);\n"
           "each ARG, in argument order, is buf:BYTES[:zero|rand|rand10] (a buffer in\n"
           "shared memory) or TYPE:VALUE with TYPE one of i16 u16 i32 u32 i64 u64 f32 f64.\n";
}

}  // namespace orvex_tune
