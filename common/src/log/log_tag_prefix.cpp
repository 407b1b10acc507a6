/*
 * Holds the one definition of the prefix the printers share.
 */
#include "log/log_tag_prefix.h"

const std::string g_logTagPrefix = "REVodivaz.";
