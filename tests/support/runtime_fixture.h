// A camera host initialised with OrvexInit (the host simulator's allocator
// record, no raw2x object) and the GPU runtime object brought up over it as
// the library brings it up (loader, allocator, program), for tests of the
// runtime's members with a program of their own, on whichever driver the
// test's copy of the library opens. Buffers come from the host through
// MallocAlign and are freed at the end, after the runtime; the driver and
// the host must then hold nothing.
#ifndef ORVEX_TEST_RUNTIME_FIXTURE_H
#define ORVEX_TEST_RUNTIME_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"
#include "runtime_probe.h"

namespace orvex_test {

class RuntimeOnHost : public ::testing::Test {
protected:
    explicit RuntimeOnHost(std::string programFile) : programFile(std::move(programFile)) {}

    void SetUp() override
    {
        OrvexInitInfo info{&record, nullptr};
        ASSERT_EQ(OrvexInit(&info), 0);
        ASSERT_TRUE(BringUp(false));
    }
    void TearDown() override
    {
        runtime.reset();
        for (void *p : buffers) {
            FreeAlign(p);
        }
        buffers.clear();
        ExpectDriverHoldsNothing();
        EXPECT_TRUE(sim.Outstanding().empty()) << sim.Outstanding().size() << " host buffers not freed";
        OrvexDestroy();
    }

    // What "nothing left" means for the test's driver, once the runtime is
    // down and every buffer is freed.
    virtual void ExpectDriverHoldsNothing() = 0;
    // Called once the runtime's loader has loaded, before the runtime
    // stores any object (owned objects keep the release entry they were
    // stored with).
    virtual void Loaded(VXC::OpenCLLoader & /*loader*/) {}
    // Called at the end of each bring-up that succeeded.
    virtual void BroughtUp() {}

    // A new runtime brought up as the library does it; a test may leave out
    // the allocator or the program. The log starts empty after it.
    bool BringUp(bool profiling, bool withAllocator = true, bool withProgram = true)
    {
        runtime.reset();
        runtime = std::make_unique<RuntimeProbe>();
        if (!runtime->Init(new (std::nothrow) VXC::OpenCLLoader, profiling)) {
            return false;
        }
        Loaded(*runtime->Loader());
        if (withAllocator && !runtime->SetAllocator(new (std::nothrow) VXC::NxAllocator, &record)) {
            return false;
        }
        if (withProgram && !runtime->BuildCLFile(programFile)) {
            return false;
        }
        BroughtUp();
        log.Clear();
        return true;
    }

    // `count` values of T in host memory, freed at the end of the test.
    template <typename T = uint32_t>
    T *Alloc(size_t count)
    {
        void *p = MallocAlign(count * sizeof(T));
        buffers.push_back(p);
        return static_cast<T *>(p);
    }

    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    std::unique_ptr<RuntimeProbe> runtime;
    std::vector<void *> buffers;
    LogCapture log;

private:
    std::string programFile;
};

}  // namespace orvex_test

#endif
