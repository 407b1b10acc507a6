// The message the GPU runtime logs when an OpenCL call fails, with the
// status shown as its text (VXC::OpenCLErrToString). Messages of other
// shapes spell their own texts.
#ifndef ORVEX_GPU_STATUS_TEXT_H
#define ORVEX_GPU_STATUS_TEXT_H

#include <string>

#include "orvex/gpu/OpenCL.h"

namespace VXC {

// E "<operation>, <call>: <status text>"; operation is the runtime's member
// (or bring-up step) that made the call, call the OpenCL function's name.
void LogFailedCall(const char *operation, const char *call, cl_int status);
// E "<operation>, <call>: <subject>, <status text>": the same, naming what
// the call was about (a kernel's name, an argument's index).
void LogFailedCall(const char *operation, const char *call, const std::string &subject, cl_int status);
// True for CL_SUCCESS; any other status is logged as the first form.
bool CallSucceeded(const char *operation, const char *call, cl_int status);

}  // namespace VXC

#endif
