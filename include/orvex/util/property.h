/// @file
/// System property reader.
#ifndef ORVEX_VXC_PROPERTY_H
#define ORVEX_VXC_PROPERTY_H

#include "orvex/util/logger.h"

namespace VXC {

/// The integer value of system property `key`. There is no property service
/// behind it: every key reads as the smallest int (INT_MIN).
ORVEX_EXPORT int GetIntProperty(const char *key);

}  // namespace VXC

#endif
