// The number of file descriptors this process has open, as the kernel lists
// them (the listing's own descriptor included), and of its threads.
#ifndef ORVEX_TEST_OPEN_DESCRIPTORS_H
#define ORVEX_TEST_OPEN_DESCRIPTORS_H

#include <dirent.h>

namespace orvex_test {

// Entries of a folder of /proc, "." and ".." included.
inline int ProcEntries(const char *dir)
{
    int n = 0;
    if (DIR *d = opendir(dir)) {
        while (readdir(d) != nullptr) {
            ++n;
        }
        closedir(d);
    }
    return n;
}

inline int OpenDescriptors()
{
    return ProcEntries("/proc/self/fd");
}

// The threads of this process, two more.
inline int ThreadEntries()
{
    return ProcEntries("/proc/self/task");
}

}  // namespace orvex_test

#endif
