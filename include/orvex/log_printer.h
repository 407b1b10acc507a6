#include "orvex/util/log_printer.h"
