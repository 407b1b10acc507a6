/* Test hook of the system-log stand-in: while a sink is installed every
 * message goes to it (already formatted) instead of standard error. */
#ifndef ORVEX_STANDIN_HILOG_CAPTURE_H
#define ORVEX_STANDIN_HILOG_CAPTURE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*HilogCaptureSink)(void *ctx, int type, int level, unsigned int domain, const char *tag,
                                 const char *message);

/* Pass a null sink to go back to standard error. */
void HilogCaptureSetSink(HilogCaptureSink sink, void *ctx);

#ifdef __cplusplus
}
#endif

#endif
