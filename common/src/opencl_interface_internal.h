// Pieces of the bring-up that tests reach directly; not exported.
#ifndef ORVEX_OPENCL_INTERFACE_INTERNAL_H
#define ORVEX_OPENCL_INTERFACE_INTERNAL_H

#include <string>

#include "orvex/OpenCL.h"

// Reads the tuned work-size file into cl's table; true when every record was
// accepted. Stops at the first bad record, keeping the ones before it.
bool ReadOptimizedLocalWorkSz(const std::string &confPath, VXC::OpenCL *cl);

#endif
