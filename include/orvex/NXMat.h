#include "orvex/util/NXMat.h"
