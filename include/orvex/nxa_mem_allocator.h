#include "orvex/host/nxa_mem_allocator.h"
