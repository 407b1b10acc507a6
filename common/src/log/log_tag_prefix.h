// Text put before every caller's tag: "REVodivaz.".
#ifndef VXC_LOG_TAG_PREFIX_H
#define VXC_LOG_TAG_PREFIX_H

#include <string>

extern const std::string g_logTagPrefix;

#endif
