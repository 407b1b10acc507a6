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
    explicit GuardedBytes(size_t size) : size_(size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page;
        mapped_ = (dataPages + 1) * page;
        void *base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            mapped_ = 0;
            return;
        }
        base_ = static_cast<uint8_t *>(base);
        uint8_t *guard = base_ + dataPages * page;
        if (mprotect(guard, page, PROT_NONE) != 0) {
            munmap(base_, mapped_);
            base_ = nullptr;
            mapped_ = 0;
            return;
        }
        data_ = guard - size;
    }
    ~GuardedBytes()
    {
        if (base_ != nullptr) {
            munmap(base_, mapped_);
        }
    }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    // Null when the mapping failed.
    uint8_t *Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    size_t size_;
    size_t mapped_ = 0;
    uint8_t *base_ = nullptr;
    uint8_t *data_ = nullptr;
};

}  // namespace orvex_test

#endif
