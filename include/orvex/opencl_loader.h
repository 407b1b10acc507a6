#include "orvex/gpu/opencl_loader.h"
