#include "orvex/gpu/NxAllocator.h"
