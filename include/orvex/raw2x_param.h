#include "orvex/host/raw2x_param.h"
