// The results the formatting and scanning engines give besides a count, and
// what the formatted input and output entry points return when they fail.
#ifndef ORVEX_BOUNDED_ENGINE_RESULTS_H
#define ORVEX_BOUNDED_ENGINE_RESULTS_H

namespace nxguardc {

// Formatting engine (Format): otherwise the number of characters written.
constexpr int kFormatFailed = -1;     // refused or not formattable; the destination holds ""
constexpr int kFormatTruncated = -2;  // the text did not fit; cut at the capacity and terminated

// Scanning engine (GrdInputS, GrdInputSW): otherwise the fields assigned.
constexpr int kScanInputEnded = -1;  // input ended before any conversion
constexpr int kScanFailed = -2;      // failed before the end of input (or no source or format)

// The formatted input and output entry points on any failure.
constexpr int kCallFailed = -1;

}  // namespace nxguardc

#endif
