#include "orvex/gpu/dynamic_library.h"
