// A camera host as the frame tests run one: OrvexInit with the host
// simulator's allocator record and the test's raw2x object, and a session
// from OrvexGetSession; at the end the session is given back and the library
// destroyed, and no GPU runtime may be left installed.
#ifndef ORVEX_TEST_HOST_SESSION_H
#define ORVEX_TEST_HOST_SESSION_H

#include <gtest/gtest.h>

#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/raw2x_param.h"
#include "orvex/host/session.h"

namespace orvex_test {

// The session's output geometry, as a host sets it before its frames.
inline void SetGeometry(Session &session, unsigned width, unsigned height, unsigned stride)
{
    session.SetYuvWidth(width);
    session.SetYuvHeight(height);
    session.SetYuvStride(stride);
}

class HostSessionTest : public ::testing::Test {
protected:
    // The raw2x object handed to OrvexInit (a member of the test's fixture).
    virtual Raw2xObject *Object() = 0;

    void SetUp() override
    {
        record = sim.Allocator();
        OrvexInitInfo info{&record, Object()};
        ASSERT_EQ(OrvexInit(&info), 0);
        session = OrvexGetSession();
        ASSERT_NE(session, nullptr);
    }
    // Also after a failed SetUp, which may have left no session.
    void TearDown() override
    {
        if (session != nullptr) {
            session->Destory();
        }
        OrvexDestroy();
        EXPECT_EQ(GetOpenCL(), nullptr);
    }

    // The geometry of frames of `width` x `height`, rows of `width`.
    void Geometry(unsigned width, unsigned height) { SetGeometry(*session, width, height, width); }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record{};
    Session *session = nullptr;
};

}  // namespace orvex_test

#endif
