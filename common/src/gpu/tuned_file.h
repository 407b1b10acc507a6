// The reader of the tuned work-size file, which the bring-up, the tuner and
// tests use; not exported.
#ifndef ORVEX_GPU_TUNED_FILE_H
#define ORVEX_GPU_TUNED_FILE_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "orvex/gpu/OpenCL.h"

// One record of the tuned work-size file.
struct TunedWorkSize {
    size_t line = 0;  // counted from 1
    std::string kernelName;
    std::vector<int> localWorkSizes;  // one to three, in dimension order
};

// What is wrong with a line that is not a record.
enum class TunedLineFault {
    kNone,
    kNotTwoFields,        // not a name and a field of sizes separated by one comma
    kNotOneToThreeSizes,  // the second field starts with none or with more than three integers
};

struct TunedFileRecords {
    std::vector<TunedWorkSize> records;  // in file order, up to the first bad line
    TunedLineFault fault = TunedLineFault::kNone;
    size_t faultLine = 0;  // the first bad line, counted from 1; 0 when there is none
};

// Parses the tuned work-size file's text: empty lines are skipped, any other
// line must be a record. Parsing stops at the first line that is not one.
// Names are not compared here: a name given twice is for the reader's table
// to refuse.
TunedFileRecords ParseTunedWorkSizes(std::istream &in);

// Reads the tuned work-size file into cl's table; true when every record was
// accepted. Stops at the first bad record, keeping the ones before it.
bool ReadOptimizedLocalWorkSz(const std::string &confPath, VXC::OpenCL *cl);

#endif
