/* The results' values are the host interface itself: a host compares with
 * the numbers as well as with the names, so none may change. */
#include "orvex/host/orvex_results.h"

_Static_assert(ORVEX_OK == 0, "success");
_Static_assert(ORVEX_BURST_SWITCH_FAILED == -1, "burst mode switch failed");
_Static_assert(ORVEX_FRAME_NO_HANDLE == -998, "frame: no driver-buffer handle");
_Static_assert(ORVEX_FRAME_RAW2X_FAILED == -996, "frame: cache maintenance or raw2x call failed");
_Static_assert(ORVEX_FRAME_COPY_REFUSED == -990, "frame: output copy refused");
_Static_assert(ORVEX_UNPACK_OUT_OF_BOUNDS == -992, "unpack: rows out of bounds");
_Static_assert(ORVEX_UNPACK_CLEAR_FAILED == -990, "unpack: clearing refused");
_Static_assert(ORVEX_MAT_BAD_DIMENSIONS == -995, "matrix: dimension below 1");
_Static_assert(ORVEX_MAT_ALLOC_FAILED == -1000, "matrix: allocation failed");
