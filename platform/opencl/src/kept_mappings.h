// The adapter's mappings of shared buffer files, one per file, kept for the
// later imports of the same file as a device driver keeps the device mapping
// of a buffer it has imported once.
//
// A file is known by its device and inode, read with fstat at each import:
// a descriptor number reused for another file finds no mapping of its own.
// A kept mapping holds a reference to its file, so the file's inode cannot be
// reused while the mapping is known.
//
// A mapping is in use while a memory object made over it lives. Once idle it
// is kept, at most ORVEX_CL_ADAPTER_IDLE_MAPPINGS of them, unmapped in the
// order of when each was last left idle (by its last memory object), earliest
// first; every idle one goes when the adapter is unloaded. A mapping replaced
// by a larger one of the same (grown) file is unmapped as soon as it is idle.
//
// Every function may be called from any thread, destructor callbacks of the
// system implementation's own threads included.
#ifndef ORVEX_CL_ADAPTER_KEPT_MAPPINGS_H
#define ORVEX_CL_ADAPTER_KEPT_MAPPINGS_H

#include <sys/stat.h>

#include <cstddef>

namespace orvex_cl_adapter {

struct FileMapping;

// Where an import's memory object goes: the start of the file's mapping.
void *MappingAddress(const FileMapping *mapping);

// The mapping of the file open as fd (described by info, from fstat of fd)
// that covers its first size bytes, for one more memory object: the kept one,
// or a new one when none covers them. *fresh tells which. Null, with the
// reason in errno, when the file cannot be mapped.
FileMapping *AcquireMapping(int fd, const struct stat &info, size_t size, bool *fresh);

// The memory object acquired for is gone (or was never made: pass
// unmapIfIdle to give back a fresh mapping that nothing else took).
void ReleaseMapping(FileMapping *mapping, bool unmapIfIdle);

// Mappings held now, in use and idle.
int KeptMappingCount();

// Mappings made since the adapter was loaded.
int MappingsMadeCount();

}  // namespace orvex_cl_adapter

#endif
