#include "orvex/util/ohos_log_printer.h"
