// The GPU runtime the tool measures with: brought up like the library's
// own bring-up but with profiling on and without a tuned table (so every
// launch uses the local size it is given), over the camera host simulator's
// shared memory, or over plain memory where the driver cannot import the
// simulator's buffers (a device's driver imports only real dma-bufs).
#ifndef ORVEX_TUNE_RUNTIME_SESSION_H
#define ORVEX_TUNE_RUNTIME_SESSION_H

#include <memory>
#include <string>
#include <vector>

#include "job.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "selection.h"

namespace orvex_tune {

// A job's arguments as the runtime's argument records, over buffers in the
// host's shared memory (imported without copies) or, when plain, in page-
// aligned process memory that the runtime wraps; freed on destruction.
class JobArgs {
public:
    JobArgs(nxa_algo_mem_allocator_t *host, bool plain) : host(host), plain(plain) {}
    ~JobArgs() { Free(); }
    JobArgs(const JobArgs &) = delete;
    JobArgs &operator=(const JobArgs &) = delete;

    // Allocates and fills the job's buffers; earlier ones are freed first.
    bool Prepare(const Job &job, std::string *error);
    // The memory objects of a runtime over the buffers must be gone first.
    void Free();
    const VXC::OpenCL::Arg *Data() const { return args.data(); }
    size_t Count() const { return args.size(); }

private:
    nxa_algo_mem_allocator_t *host;
    bool plain;
    std::vector<void *> buffers;
    std::vector<VXC::OpenCL::Arg> args;
};

class RuntimeSession {
public:
    RuntimeSession(nxa_algo_mem_allocator_t *host, bool plainBuffers);
    ~RuntimeSession();
    RuntimeSession(const RuntimeSession &) = delete;
    RuntimeSession &operator=(const RuntimeSession &) = delete;

    // Loads the driver, creates the profiling runtime and builds program.
    bool Start(const std::string &program, std::string *error);
    bool HasKernel(const std::string &name);
    // The runtime's valid local sizes for the global sizes, flattened.
    std::vector<size_t> AvailableLocalSizes(const std::vector<size_t> &global) const;
    // Allocates and fills the job's buffers and builds its argument list;
    // the buffers of an earlier job are freed first.
    bool PrepareArgs(const Job &job, std::string *error);
    // One launch of the prepared job with the candidate's local size.
    bool Run(const Job &job, const Candidate &candidate, double *micros);
    // Tears the runtime down, then frees the buffers.
    void Stop();

private:
    void FreeArgs();

    nxa_algo_mem_allocator_t *host;
    bool plain;
    std::unique_ptr<VXC::OpenCL> openCl;
    JobArgs args;
};

}  // namespace orvex_tune

#endif
