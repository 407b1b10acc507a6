/*
 * Turns a caller's source position and a count into one log line.
 */
#include "utils/common/block_queue.h"

#include "log/orvex_log.h"

void orvex::detail::LogQueueDestroyed(const char *file, const char *function, int line, int left)
{
    // The logging macros would report this function's name instead of the caller's.
    VXC::Logger::I(ORVEX_LOG_TAG, "%s, %s, %d, BlockQueue destoryed, queue size is %d", VXC::LogDetail::BaseName(file),
                   function, line, left);
}
