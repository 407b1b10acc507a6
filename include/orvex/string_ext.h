#include "orvex/gpu/string_ext.h"
