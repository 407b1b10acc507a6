// The library's fixed device directories. They are settings of the build,
// never run-time inputs (a directory taken from the environment would choose
// which driver gets opened), and device_paths.cpp is the only source that
// sees them: a test's runtime copy compiles that one file again with its
// fixture's directories and links it in place of the shipped one.
#ifndef ORVEX_DEVICE_PATHS_H
#define ORVEX_DEVICE_PATHS_H

namespace VXC {

// The OpenCL driver's directory, ending in '/'.
const char *VendorLibDir();

// The directory of the kernel program binary and the tuned work-size file,
// ending in '/'.
const char *ClAssetDir();

}  // namespace VXC

#endif
