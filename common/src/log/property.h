// System property reader. There is no property service behind it: every key
// reads as the smallest int.
#ifndef VXC_PROPERTY_H
#define VXC_PROPERTY_H

#include "log/logger.h"

namespace VXC {

VXC_EXPORT int GetIntProperty(const char *key);

}  // namespace VXC

#endif
