#include "orvex/util/ostream_log_printer.h"
