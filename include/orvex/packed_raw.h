#include "orvex/util/packed_raw.h"
