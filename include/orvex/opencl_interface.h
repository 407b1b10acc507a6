#include "orvex/gpu/opencl_interface.h"
