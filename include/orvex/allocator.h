#include "orvex/gpu/allocator.h"
