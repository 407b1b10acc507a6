/*
 * Returns the two directory strings set by the build, which stops with an error when either macro
 * is undefined.
 */
#include "device_paths.h"

#ifndef ORVEX_VENDOR_LIB_DIR
#error "ORVEX_VENDOR_LIB_DIR names the fixed OpenCL driver directory"
#endif
#ifndef ORVEX_CL_ASSET_DIR
#error "ORVEX_CL_ASSET_DIR names the fixed kernel binary and tuned work-size directory"
#endif

namespace VXC {

const char *VendorLibDir()
{
    return ORVEX_VENDOR_LIB_DIR;
}

const char *ClAssetDir()
{
    return ORVEX_CL_ASSET_DIR;
}

}  // namespace VXC
