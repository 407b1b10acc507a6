#include "orvex/util/timing_log_printer.h"
