#include "orvex/host/orvex_results.h"
