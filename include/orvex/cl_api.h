#include "orvex/gpu/cl_api.h"
