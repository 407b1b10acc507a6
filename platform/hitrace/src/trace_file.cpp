#include "trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hitrace_standin {

namespace {

const char kHead[] = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[";
const char kTail[] = "\n]}\n";

bool WriteAt(int fd, const char *data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

}  // namespace

bool TraceFile::Open(const char *path)
{
    Close();
    const int opened = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (opened < 0) {
        return false;
    }
    const off_t head = static_cast<off_t>(sizeof kHead - 1);
    if (!WriteAt(opened, kHead, sizeof kHead - 1, 0) || !WriteAt(opened, kTail, sizeof kTail - 1, head)) {
        const int saved = errno;
        close(opened);
        errno = saved;
        return false;
    }
    fd = opened;
    end = head;
    holdsEvents = false;
    return true;
}

bool TraceFile::Append(const std::string &events)
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    if (events.empty()) {
        return true;
    }
    // The events go over the old closing brackets, which come again after
    // them: until the new ones are written the file ends inside the array.
    const size_t skip = !holdsEvents && events[0] == ',' ? 1 : 0;
    const size_t size = events.size() - skip;
    if (!WriteAt(fd, events.data() + skip, size, end) ||
        !WriteAt(fd, kTail, sizeof kTail - 1, end + static_cast<off_t>(size))) {
        const int saved = errno;
        // Put the old closing brackets back, so the file stays a trace; when
        // even that fails there is nothing more to try.
        const bool closed =
            WriteAt(fd, kTail, sizeof kTail - 1, end) && ftruncate(fd, end + static_cast<off_t>(sizeof kTail - 1)) == 0;
        static_cast<void>(closed);
        errno = saved;
        return false;
    }
    end += static_cast<off_t>(size);
    holdsEvents = true;
    return true;
}

void TraceFile::Close()
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace hitrace_standin
