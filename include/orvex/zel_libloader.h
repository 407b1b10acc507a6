#include "orvex/gpu/zel_libloader.h"
