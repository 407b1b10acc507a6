/*
 * Ignores the key, so even a null one yields INT_MIN.
 */
#include "orvex/util/property.h"

#include <climits>

namespace VXC {

int GetIntProperty(const char *)
{
    return INT_MIN;
}

}  // namespace VXC
