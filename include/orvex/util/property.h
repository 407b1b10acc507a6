// System property reader. There is no property service behind it: every key
// reads as the smallest int.
#ifndef ORVEX_VXC_PROPERTY_H
#define ORVEX_VXC_PROPERTY_H

#include "orvex/util/logger.h"

namespace VXC {

ORVEX_EXPORT int GetIntProperty(const char *key);

}  // namespace VXC

#endif
