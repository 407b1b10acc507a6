#include "run_trace.h"

#include <cerrno>
#include <cstring>

#include "hitrace/trace_standin.h"

namespace orvex_tools {

namespace {

// Returns false so that callers can chain it after ||.
bool Failed(const std::string &path, std::string *error)
{
    *error = "cannot write trace '" + path + "': " + std::strerror(errno);
    return false;
}

}  // namespace

bool StartRunTrace(const std::string &path, std::string *error)
{
    return HiTraceStandinOpen(path.c_str()) == 0 || Failed(path, error);
}

bool EndRunTrace(const std::string &path, std::string *error)
{
    return HiTraceStandinClose() == 0 || Failed(path, error);
}

}  // namespace orvex_tools
