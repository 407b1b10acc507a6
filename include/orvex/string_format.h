#include "orvex/util/string_format.h"
