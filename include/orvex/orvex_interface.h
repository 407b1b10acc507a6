#include "orvex/host/orvex_interface.h"
