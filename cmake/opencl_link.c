/* Stands in for the device's libOpenCL.so when a device build links the
 * library: it provides nothing, since nothing is called through the link. */
typedef int orvex_opencl_link_unit; /* a translation unit may not be empty */
