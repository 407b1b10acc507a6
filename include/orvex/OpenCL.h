#include "orvex/gpu/OpenCL.h"
