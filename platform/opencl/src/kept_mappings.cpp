// The table of kept mappings. Making a mapping is cheap; what a fresh one
// costs is the page faults of its first use and the unmapping after its
// last, which is what keeping it saves. Unmapping happens outside the
// table's lock, so that an import does not wait for another file's pages to
// go.
#include "kept_mappings.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "orvex_cl_adapter.h"

namespace orvex_cl_adapter {

struct FileMapping {
    dev_t device;
    ino_t inode;
    void *address;
    size_t size;
    int users;         // live memory objects over it
    uint64_t lastUse;  // the table's clock when it was last left idle
    bool replaced;     // a larger mapping of the same file took its place
};

void *MappingAddress(const FileMapping *mapping)
{
    return mapping->address;
}

namespace {

constexpr size_t kIdleBound = ORVEX_CL_ADAPTER_IDLE_MAPPINGS;

void Unmap(FileMapping *mapping)
{
    if (mapping != nullptr) {
        munmap(mapping->address, mapping->size);
        delete mapping;
    }
}

class MappingTable {
public:
    FileMapping *Acquire(int fd, const struct stat &info, size_t size, bool *fresh)
    {
        FileMapping *replaced = nullptr;
        FileMapping *mapping = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            FileMapping *current = CurrentLocked(info.st_dev, info.st_ino);
            if (current != nullptr && current->size >= size) {
                ++current->users;
                *fresh = false;
                return current;
            }
            mapping = MapLocked(fd, info, size);
            if (mapping == nullptr) {
                return nullptr;
            }
            if (current != nullptr) {
                current->replaced = true;
                replaced = current->users == 0 ? DetachLocked(current) : nullptr;
            }
        }
        Unmap(replaced);
        *fresh = true;
        return mapping;
    }

    void Release(FileMapping *mapping, bool unmapIfIdle)
    {
        FileMapping *victim = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (--mapping->users > 0) {
                return;
            }
            mapping->lastUse = ++clock;
            if (mapping->replaced || unloaded || unmapIfIdle) {
                victim = DetachLocked(mapping);
            } else if (IdleCountLocked() > kIdleBound) {
                victim = DetachLocked(LeastRecentIdleLocked());
            }
        }
        Unmap(victim);
    }

    // From now on a mapping goes with its last memory object; the idle ones
    // go now. The table itself stays for the destructor callbacks still to
    // come.
    void Unload()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            unloaded = true;
        }
        for (;;) {
            FileMapping *victim = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex);
                victim = LeastRecentIdleLocked();
                if (victim == nullptr) {
                    return;
                }
                DetachLocked(victim);
            }
            Unmap(victim);
        }
    }

    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(mappings.size());
    }

    int Made()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return made;
    }

private:
    FileMapping *CurrentLocked(dev_t device, ino_t inode) const
    {
        for (FileMapping *m : mappings) {
            if (m->device == device && m->inode == inode && !m->replaced) {
                return m;
            }
        }
        return nullptr;
    }

    // The whole of a regular file, so that any later import of it fits as
    // long as the file does not grow; a file of no known size (a device's
    // buffer) as far as the import asks.
    FileMapping *MapLocked(int fd, const struct stat &info, size_t size)
    {
        const size_t length = S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : size;
        try {
            mappings.reserve(mappings.size() + 1);
        } catch (const std::bad_alloc &) {
            errno = ENOMEM;
            return nullptr;
        }
        auto *mapping = new (std::nothrow) FileMapping{info.st_dev, info.st_ino, nullptr, length, 1, 0, false};
        if (mapping == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
        mapping->address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapping->address == MAP_FAILED) {
            const int error = errno;
            delete mapping;
            errno = error;
            return nullptr;
        }
        ++made;
        mappings.push_back(mapping);
        return mapping;
    }

    FileMapping *DetachLocked(FileMapping *mapping)
    {
        for (size_t i = 0; i < mappings.size(); ++i) {
            if (mappings[i] == mapping) {
                mappings[i] = mappings.back();
                mappings.pop_back();
                break;
            }
        }
        return mapping;
    }

    size_t IdleCountLocked() const
    {
        size_t idle = 0;
        for (const FileMapping *m : mappings) {
            idle += m->users == 0 ? 1 : 0;
        }
        return idle;
    }

    FileMapping *LeastRecentIdleLocked() const
    {
        FileMapping *oldest = nullptr;
        for (FileMapping *m : mappings) {
            if (m->users == 0 && (oldest == nullptr || m->lastUse < oldest->lastUse)) {
                oldest = m;
            }
        }
        return oldest;
    }

    std::mutex mutex;
    std::vector<FileMapping *> mappings;
    uint64_t clock = 0;  // counts the releases that left a mapping idle
    int made = 0;
    bool unloaded = false;
};

// Never destroyed: the system implementation may destroy a memory object,
// and call back here, after this library's static objects are gone.
MappingTable &Table()
{
    static MappingTable *table = new MappingTable;
    return *table;
}

// The adapter is unloaded only with the process (it is linked nodelete, see
// its CMakeLists.txt), so this runs at exit. The destructor is registered
// when the adapter is loaded: a handler a program registers with atexit
// before it loads the adapter runs after this one.
struct UnmapIdleAtUnload {
    ~UnmapIdleAtUnload() { Table().Unload(); }
} g_unmapIdleAtUnload;

}  // namespace

FileMapping *AcquireMapping(int fd, const struct stat &info, size_t size, bool *fresh)
{
    return Table().Acquire(fd, info, size, fresh);
}

void ReleaseMapping(FileMapping *mapping, bool unmapIfIdle)
{
    Table().Release(mapping, unmapIfIdle);
}

int KeptMappingCount()
{
    return Table().Count();
}

int MappingsMadeCount()
{
    return Table().Made();
}

}  // namespace orvex_cl_adapter
