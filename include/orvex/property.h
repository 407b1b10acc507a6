#include "orvex/util/property.h"
