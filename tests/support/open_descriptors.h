// The number of file descriptors this process has open, as the kernel lists
// them (the listing's own descriptor included).
#ifndef ORVEX_TEST_OPEN_DESCRIPTORS_H
#define ORVEX_TEST_OPEN_DESCRIPTORS_H

#include <dirent.h>

namespace orvex_test {

inline int OpenDescriptors()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) {
            ++n;
        }
        closedir(d);
    }
    return n;
}

}  // namespace orvex_test

#endif
