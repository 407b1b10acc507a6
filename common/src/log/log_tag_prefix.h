// Text put before every caller's tag: "REVodivaz.".
#ifndef ORVEX_VXC_LOG_TAG_PREFIX_H
#define ORVEX_VXC_LOG_TAG_PREFIX_H

#include <string>

extern const std::string g_logTagPrefix;

#endif
