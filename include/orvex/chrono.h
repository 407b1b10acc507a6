#include "orvex/util/chrono.h"
