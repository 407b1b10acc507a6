#include "orvex/gpu/cl_handle.h"
