// What the library itself needs to know of the driver-buffer registry.
#ifndef ORVEX_BUFFER_REGISTRY_H
#define ORVEX_BUFFER_REGISTRY_H

#include <cstdint>

namespace orvex_registry {

// Whether this thread holds the registry lock: it is inside a host callback
// (allocation, free, handle lookup) that the registry makes, and anything
// that needs the registry must wait until that call has returned.
bool HeldHere();

// Whether the registered buffer holding `address` has `bytes` bytes from
// there to its end (a held buffer being reused for a new frame); false for
// an address no buffer holds, and for fewer than 1 byte.
bool HasRoom(const void *address, int64_t bytes);

}  // namespace orvex_registry

#endif
