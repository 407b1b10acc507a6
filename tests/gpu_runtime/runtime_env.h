// The runtime object as the dispatch tests use it, and the argument records
// they pass to Call (kernel_args.h).
#ifndef ORVEX_TEST_GPUMEM_RUNTIME_ENV_H
#define ORVEX_TEST_GPUMEM_RUNTIME_ENV_H

#include <string>
#include <vector>

#include "kernel_args.h"
#include "log_capture.h"
#include "log_lines.h"
#include "orvex/gpu/OpenCL.h"
#include "runtime_fixture.h"

namespace gpumem_test {

using Arg = VXC::OpenCL::Arg;
using ArgKind = VXC::OpenCL::ArgKind;
using WorkGroup = VXC::OpenCL::WorkGroup;
using Names = std::vector<std::string>;
using Sizes = std::vector<size_t>;

constexpr int kDebug = orvex_test::kLevelDebug;
constexpr int kError = orvex_test::kLevelError;

using orvex_test::At;
using orvex_test::Hex;

// Debug lines of the profiler (the tuned-size lookup logs at debug too).
inline Names ProfilingLines(const orvex_test::LogCapture &log)
{
    Names out;
    for (const std::string &m : At(log, kDebug)) {
        if (m.compare(0, 7, "kernel ") == 0) {
            out.push_back(m);
        }
    }
    return out;
}

using orvex_test::RuntimeProbe;

using orvex_test::Geometry;
using orvex_test::Image;
using orvex_test::Memory;
using orvex_test::Scalar;

}  // namespace gpumem_test

#endif
