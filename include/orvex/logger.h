#include "orvex/util/logger.h"
