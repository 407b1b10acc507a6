// The reference raw2x objects the demo can hand the library.
#ifndef ORVEX_DEMO_RAW2X_OBJECTS_H
#define ORVEX_DEMO_RAW2X_OBJECTS_H

#include <memory>

#include "host_raw2x/raw2x_settings.h"
#include "options.h"
#include "orvex/raw2x_param.h"

namespace orvex_demo {

std::unique_ptr<Raw2xObject> MakeRaw2x(Raw2xKind kind, const orvex_host::Raw2xSettings &settings, unsigned threads);

}  // namespace orvex_demo

#endif
