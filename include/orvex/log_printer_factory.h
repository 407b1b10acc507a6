#include "orvex/util/log_printer_factory.h"
