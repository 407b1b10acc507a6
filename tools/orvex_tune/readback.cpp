/*
 * Brings the runtime up on a tuned file and compares what it loaded with the entries that were to
 * be written. A refused record shows up as a warning during bring-up, so the log is searched
 * first; then each expected entry is looked up by name and compared. The first problem sets *error
 * and stops the checks.
 */
#include "readback.h"

#include "orvex/gpu/opencl_interface.h"

namespace orvex_tune {

namespace {

// The warning the bring-up logs when the reader refused a record.
constexpr const char *kReaderFailed = "ReadOptimizedLocalWorkSz is failed";
constexpr int kWarn = 5;

// Printed as signed numbers, so a value of -1 that was widened to size_t reads -1 and not
// 18446744073709551615 on a 64-bit host.
std::string ValuesText(const std::vector<size_t> &values)
{
    std::string text;
    for (const size_t v : values) {
        text += (text.empty() ? "" : " ") + std::to_string(static_cast<long long>(v));
    }
    return text;
}

// The table entry as the runtime applies it to a launch of the entry's own
// dimension count.
bool Applied(VXC::OpenCL &cl, const TunedEntry &e, std::vector<size_t> *local)
{
    // All arrays take their length from the entry, so workDim agrees with what the lookup may read
    // and write. The group points into global, which has to outlive the call.
    std::vector<size_t> global(e.local.size(), 1);
    std::vector<size_t> roundedGlobal(e.local.size(), 0);
    local->assign(e.local.size(), 0);
    VXC::OpenCL::WorkGroup wg{};
    wg.workDim = e.local.size();
    wg.globalWorkSize = global.data();
    return cl.GetLocalWorkSizeFromMap(e.name, wg, local->data(), roundedGlobal.data());
}

}  // namespace

bool ReadBackThroughRuntime(nxa_algo_mem_allocator_t *host, const std::string &program, const std::string &confPath,
                            const std::vector<TunedEntry> &expected, LogRouter &router, std::string *error)
{
    // Keeping covers the bring-up alone; it must start before InitOpencl, or the reader's warnings
    // would be missed.
    router.StartKeeping();
    const bool up = InitOpencl(host, program, confPath);
    std::vector<LogLine> lines = router.TakeKept();
    if (!up || GetOpenCL() == nullptr) {
        *error = "the GPU runtime could not be brought up to read '" + confPath + "' back";
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; ++i) {
        if (lines[i].level == kWarn && lines[i].message.find(kReaderFailed) != std::string::npos) {
            // The reader's own warning about the record comes just before.
            *error = "the runtime's reader refused '" + confPath + "'" +
                     (i > 0 ? ": " + lines[i - 1].message : std::string());
            ok = false;
        }
    }
    for (size_t i = 0; i < expected.size() && ok; ++i) {
        const TunedEntry &e = expected[i];
        std::vector<size_t> local;
        std::vector<size_t> want;
        for (const int32_t v : e.local) {
            // The reader widens each value with its sign.
            want.push_back(static_cast<size_t>(static_cast<int64_t>(v)));
        }
        if (!Applied(*GetOpenCL(), e, &local)) {
            *error = "the runtime read '" + confPath + "' without an entry of " + std::to_string(e.local.size()) +
                     " sizes for kernel '" + e.name + "'";
            ok = false;
        } else if (local != want) {
            *error = "the runtime read kernel '" + e.name + "' from '" + confPath + "' as " + ValuesText(local) +
                     ", not " + ValuesText(want);
            ok = false;
        }
    }
    // Failed checks only clear ok and do not return, so a runtime that came up is shut down on
    // those paths too.
    DestroyOpencl();
    return ok;
}

}  // namespace orvex_tune
