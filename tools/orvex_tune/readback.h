// Reading a written tuned file back through the runtime's own reader: the
// runtime is brought up with InitOpencl on the file, as the library does at
// every frame, and must neither warn that its reader failed nor miss or
// change any entry.
#ifndef ORVEX_TUNE_READBACK_H
#define ORVEX_TUNE_READBACK_H

#include <string>
#include <vector>

#include "log_router.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "tuned_file.h"

namespace orvex_tune {

bool ReadBackThroughRuntime(nxa_algo_mem_allocator_t *host, const std::string &program, const std::string &confPath,
                            const std::vector<TunedEntry> &expected, LogRouter &router, std::string *error);

}  // namespace orvex_tune

#endif
