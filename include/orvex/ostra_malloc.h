#include "orvex/util/ostra_malloc.h"
