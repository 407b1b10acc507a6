#include "orvex/util/nxguardc_input.h"
