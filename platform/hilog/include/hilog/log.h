/* System log entry point as the library calls it (stand-in declarations). */
#ifndef ORVEX_STANDIN_HILOG_LOG_H
#define ORVEX_STANDIN_HILOG_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LOG_APP = 0,
} LogType;

typedef enum {
    LOG_DEBUG = 3,
    LOG_INFO = 4,
    LOG_WARN = 5,
    LOG_ERROR = 6,
    LOG_FATAL = 7,
} LogLevel;

/* The format accepts privacy markers after the percent sign: "%{public}s",
 * "%{private}d". Returns the number of message bytes written, or -1. */
int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char *tag, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif
