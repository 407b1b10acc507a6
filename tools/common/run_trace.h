// A tool's --trace FILE: the trace of its run, taken through the system
// trace (the stand-in's own entries start and end it on the host).
#ifndef ORVEX_TOOLS_RUN_TRACE_H
#define ORVEX_TOOLS_RUN_TRACE_H

#include <string>

namespace orvex_tools {

// Both return false with "cannot write trace '<path>': <reason>" in *error.
bool StartRunTrace(const std::string &path, std::string *error);
// Writes out the rest; the file is then a complete trace.
bool EndRunTrace(const std::string &path, std::string *error);

}  // namespace orvex_tools

#endif
