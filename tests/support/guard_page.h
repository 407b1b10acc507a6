// A buffer whose last byte sits right before an inaccessible page, so that
// reading or writing one byte past its end faults at once.
#ifndef ORVEX_TEST_GUARD_PAGE_H
#define ORVEX_TEST_GUARD_PAGE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace orvex_test {

class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) : byteCount(size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page;
        mapped = (dataPages + 1) * page;
        void *base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            mapped = 0;
            return;
        }
        mapBase = static_cast<uint8_t *>(base);
        uint8_t *guard = mapBase + dataPages * page;
        if (mprotect(guard, page, PROT_NONE) != 0) {
            munmap(mapBase, mapped);
            mapBase = nullptr;
            mapped = 0;
            return;
        }
        bytes = guard - size;
    }
    ~GuardedBytes()
    {
        if (mapBase != nullptr) {
            munmap(mapBase, mapped);
        }
    }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    // Null when the mapping failed.
    uint8_t *Data() const { return bytes; }
    size_t Size() const { return byteCount; }

private:
    size_t byteCount;
    size_t mapped = 0;
    uint8_t *mapBase = nullptr;
    uint8_t *bytes = nullptr;
};

}  // namespace orvex_test

#endif
