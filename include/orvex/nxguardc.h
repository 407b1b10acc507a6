#include "orvex/util/nxguardc.h"
