// Frames on PoCL through the failing wrapper driver (cl_wrap_control.h), a
// session of a pooled camera host (freed memory is handed out again at the
// same offsets), and the checks every faulted frame must pass.
#ifndef ORVEX_TEST_WRAPPED_FRAME_H
#define ORVEX_TEST_WRAPPED_FRAME_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adapter_probe.h"
#include "cl_wrap_control.h"
#include "frame_fixture.h"
#include "host_session.h"
#include "orvex/gpu/opencl_interface.h"

namespace orvex_test {

inline std::string CountsText(ClWrap &wrap)
{
    static const char *const kNames[] = {"context", "queue", "program", "kernel", "memory", "event", "device"};
    std::string text;
    for (int t = 0; t < CLOBJ_TYPE_COUNT; ++t) {
        const ClObjectCounts c = wrap.counts(static_cast<ClObjectType>(t));
        text += std::string(kNames[t]) + " " + std::to_string(c.created) + "+" + std::to_string(c.retained) + "/" +
                std::to_string(c.released) + "+" + std::to_string(c.refused) + " ";
    }
    return text;
}

// A raw2x object that forwards to whichever object the test points it at.
class Raw2xSlot : public Raw2xObject {
public:
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override
    {
        return target != nullptr ? target->Process(param, mountPosition) : 99;
    }
    Raw2xObject *target = nullptr;
};

class WrappedFrames : public HostSessionTest {
protected:
    static constexpr uint32_t kPoolBytes = 8u << 20;

    Raw2xObject *Object() override { return &slot; }
    void SetUp() override
    {
        ASSERT_TRUE(wrap.ok());
        wrap.reset();
        sim.UsePool(kPoolBytes);
        HostSessionTest::SetUp();
    }

    // What every frame leaves behind: no runtime, every driver object given
    // back (objects whose release the driver refused are given back here),
    // every host buffer freed, no mapping.
    void ExpectNothingLeft()
    {
        EXPECT_EQ(GetOpenCL(), nullptr);
        (void)wrap.release_refused();
        EXPECT_TRUE(wrap.balanced()) << CountsText(wrap);
        EXPECT_TRUE(sim.Outstanding().empty()) << sim.Outstanding().size() << " host buffers not freed";
        ExpectNoMappingLeft();
    }

    ClWrap wrap{ORVEX_CL_WRAP_DIR};
    Raw2xSlot slot;
};

}  // namespace orvex_test

#endif
