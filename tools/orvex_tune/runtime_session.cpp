/*
 * Turns a job into argument records and launches it on a GPU runtime, one timed call at a time.
 * Start has to succeed before a kernel can be looked up or launched, and PrepareArgs comes after
 * Start, because Start begins with a Stop that frees earlier arguments. JobArgs owns the buffers,
 * while the records it builds only carry their handles or addresses. For that reason the session
 * finishes the runtime's work before it frees the buffers underneath.
 */
#include "runtime_session.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/opencl_loader.h"

namespace orvex_tune {

namespace {

constexpr const char *kOwner = "orvex_tune";

constexpr size_t kPage = 4096;

using RecordKind = VXC::OpenCL::ArgKind;

// The runtime's kind for a job's argument: a buffer goes as a shared
// buffer's handle, a scalar as the kind of its width.
RecordKind KindOf(ArgKind kind)
{
    switch (kind) {
        case ArgKind::kBuffer:
            return RecordKind::kBufferHandle;
        case ArgKind::kI16:
        case ArgKind::kU16:
            return RecordKind::kInt16;
        case ArgKind::kI32:
            return RecordKind::kInt32;
        case ArgKind::kU32:
            return RecordKind::kUint32;
        case ArgKind::kF32:
            return RecordKind::kFloat;
        // Prepare copies a scalar's bytes unconverted, so a double can travel in a 64-bit integer
        // record: only the width has to match.
        case ArgKind::kI64:
        case ArgKind::kF64:
            return RecordKind::kInt64;
        case ArgKind::kU64:
            return RecordKind::kUint64;
    }
    // Reached only by a value outside the enumerators, since the switch returns for each listed
    // kind.
    return RecordKind::kInt32;
}

void FillBuffer(void *address, uint32_t bytes, Fill fill)
{
    uint8_t *p = static_cast<uint8_t *>(address);
    if (fill == Fill::kZero) {
        std::memset(p, 0, bytes);
        return;
    }
    // A fixed xorshift sequence: the same data in every run.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // Each step writes one 16-bit word, low byte first, so 0x0123 becomes 0x23, 0x01. With an odd
    // size such as 5, the last step (i = 4) writes just the low byte.
    for (uint32_t i = 0; i < bytes; i += 2) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The mask limits words to 0..1023; the other random fill takes the top 16 bits of the
        // state and so spans the full 16-bit range.
        const uint16_t word =
            fill == Fill::kRandom10 ? static_cast<uint16_t>(state & 0x3FF) : static_cast<uint16_t>(state >> 48);
        p[i] = static_cast<uint8_t>(word);
        if (i + 1 < bytes) {
            p[i + 1] = static_cast<uint8_t>(word >> 8);
        }
    }
}

}  // namespace

// Appends one record per job argument, in the job's order. A failure part-way frees what was
// already allocated, so no partial argument list stays behind.
bool JobArgs::Prepare(const Job &job, std::string *error)
{
    Free();
    for (const JobArg &a : job.args) {
        VXC::OpenCL::Arg arg;
        // Scalars set neither size, memFlags nor isIon, so these must start out as zero.
        std::memset(&arg, 0, sizeof arg);
        arg.type = KindOf(a.kind);
        if (a.kind == ArgKind::kBuffer && plain) {
            // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded
            // up: 5000 bytes become (5000 + 4095) / 4096 * 4096 = 8192. The record still carries
            // the 5000.
            void *address = std::aligned_alloc(kPage, (a.bytes + kPage - 1) / kPage * kPage);
            if (address == nullptr) {
                *error = "cannot allocate a buffer of " + std::to_string(a.bytes) + " bytes";
                Free();
                return false;
            }
            buffers.push_back(address);
            FillBuffer(address, a.bytes, a.fill);
            arg.type = RecordKind::kHostAddress;
            arg.value.ptr = address;
            arg.size = static_cast<int32_t>(a.bytes);
            arg.memFlags = CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR;
            arg.isIon = false;
        } else if (a.kind == ArgKind::kBuffer) {
            DriverMemAttr attr{0, 1};
            void *address = host->driver_mem_malloc(a.bytes, kOwner, &attr);
            nxa_ibuf *handle = address != nullptr && host->get_ibuf != nullptr ? host->get_ibuf(address) : nullptr;
            // The address is recorded before the handle is checked, so that Free also returns
            // memory for which no handle was found.
            if (address != nullptr) {
                buffers.push_back(address);
            }
            if (handle == nullptr) {
                *error = "cannot allocate a shared buffer of " + std::to_string(a.bytes) + " bytes";
                Free();
                return false;
            }
            FillBuffer(address, a.bytes, a.fill);
            arg.value.ptr = handle;
            arg.size = static_cast<int32_t>(a.bytes);
            arg.memFlags = CL_MEM_READ_WRITE;
            arg.isIon = true;
        } else {
            std::memcpy(arg.value.bytes, a.value, sizeof arg.value.bytes);
        }
        args.push_back(arg);
    }
    return true;
}

void JobArgs::Free()
{
    for (void *address : buffers) {
        if (plain) {
            std::free(address);
        } else {
            host->driver_mem_free(address, kOwner, nullptr);
        }
    }
    // Emptying the list makes a repeated Free harmless, as when the destructor runs after Stop.
    buffers.clear();
    args.clear();
}

RuntimeSession::RuntimeSession(nxa_algo_mem_allocator_t *host, bool plainBuffers) :
    host(host), plain(plainBuffers), args(host, plainBuffers)
{}

RuntimeSession::~RuntimeSession()
{
    // Members are destroyed in reverse order, which would free args before openCl; Stop enforces
    // the opposite order.
    Stop();
}

bool RuntimeSession::Start(const std::string &program, std::string *error)
{
    Stop();
    // Everything is built in a local and moved to openCl only at the end, so after a failed Start
    // the session has no runtime and Run returns false.
    std::unique_ptr<VXC::OpenCL> cl(new (std::nothrow) VXC::OpenCL);
    VXC::OpenCLLoader *loader = new (std::nothrow) VXC::OpenCLLoader;
    if (!cl || loader == nullptr) {
        delete loader;
        *error = "out of memory bringing up the GPU runtime";
        return false;
    }
    // Init owns the loader from here on, also when it fails.
    if (!cl->Init(loader, true)) {
        *error = "the GPU runtime could not be initialised (no OpenCL driver or device)";
        return false;
    }
    std::unique_ptr<VXC::NxAllocator> allocator(new (std::nothrow) VXC::NxAllocator);
    if (!allocator) {
        *error = "out of memory bringing up the GPU runtime";
        return false;
    }
    // Ownership passes only on success; on failure the unique_ptr still deletes the allocator.
    if (!cl->SetAllocator(allocator.get(), host)) {
        *error = "the GPU runtime's memory-object allocator could not be set up";
        return false;
    }
    allocator.release();  // the runtime owns it now
    if (!cl->BuildCLFile(program)) {
        *error = "cannot build program '" + program + "' (a .cl source or .bin program binary)";
        return false;
    }
    openCl = std::move(cl);
    return true;
}

bool RuntimeSession::HasKernel(const std::string &name)
{
    int status = 0;
    return openCl && openCl->GetKernelByName(openCl->GetProgram(), name, status) != nullptr;
}

std::vector<size_t> RuntimeSession::AvailableLocalSizes(const std::vector<size_t> &global) const
{
    return openCl ? openCl->GetAvailableLocalWorkSizes(global.data(), global.size()) : std::vector<size_t>{};
}

bool RuntimeSession::PrepareArgs(const Job &job, std::string *error)
{
    FreeArgs();
    return args.Prepare(job, error);
}

bool RuntimeSession::Run(const Job &job, const Candidate &candidate, double *micros)
{
    if (!openCl) {
        return false;
    }
    VXC::OpenCL::WorkGroup wg{};
    wg.workDim = job.global.size();
    wg.globalWorkSize = job.global.data();
    // A null pointer stands for the candidate without sizes and leaves the choice to the
    // implementation. The pointers in wg refer to the job's and candidate's own vectors.
    wg.localWorkSize = candidate.local.empty() ? nullptr : candidate.local.data();
    if (!openCl->Call(job.name, wg, args.Data(), args.Count())) {
        return false;
    }
    *micros = static_cast<double>(openCl->GetKernelDuration());
    // The runtime wraps plain memory anew at every launch and keeps the
    // wrappers until a finish.
    return !plain || openCl->Finish();
}

void RuntimeSession::FreeArgs()
{
    // The runtime's memory objects over the buffers go first.
    if (openCl) {
        openCl->Finish();
    }
    args.Free();
}

void RuntimeSession::Stop()
{
    // The runtime and its imports of the buffers go before the buffers.
    if (openCl) {
        openCl->Finish();
        openCl.reset();
    }
    args.Free();
}

}  // namespace orvex_tune
