// The conversion kernel built from its source with the system's OpenCL
// (PoCL here), against the CPU raw2x object on the same frame.
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host_raw2x/cpu_raw2x.h"
#include "host_raw2x/opencl_raw2x.h"
#include "raw2x_fixture.h"

namespace {

using orvex_host::BayerPattern;
using orvex_host::OpenClRaw2x;
using orvex_host::Raw2xSettings;

// A file that cannot be opened gives an empty string, not an error here; SetUp checks for it.
std::string ReadSource()
{
    std::ifstream in(ORVEX_KERNEL_SOURCE);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest makes a new fixture object for each test, so context, queue and program are built
// afresh and no state passes between tests.
class KernelHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        cl_platform_id platform;
        // Takes the first platform and its first device of whatever type, so a machine with only a
        // CPU device will do.
        ASSERT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), CL_SUCCESS);
        cl_int err = 0;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        // Null properties give an in-order queue. Run relies on that: it passes no events between
        // the kernel, the map and the unmap.
        queue = clCreateCommandQueueWithProperties(context, device, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        const std::string source = ReadSource();
        ASSERT_FALSE(source.empty());
        const char *text = source.c_str();
        // With no lengths given, the text is read up to its terminating zero.
        program = clCreateProgramWithSource(context, 1, &text, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        ASSERT_EQ(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
        kernel = clCreateKernel(program, "orvex_raw2yuv_nv12", &err);
        ASSERT_EQ(err, CL_SUCCESS);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp has failed, so only the handles that were
        // created are released; the rest are still null.
        if (kernel)
            clReleaseKernel(kernel);
        if (program)
            clReleaseProgram(program);
        if (queue)
            clReleaseCommandQueue(queue);
        if (context)
            clReleaseContext(context);
    }

    // Runs the kernel on the job's own memory and leaves the image in job.yuv. It returns void
    // because the ASSERT macros need that.
    void Run(orvex_test::Raw2xJob &job, const Raw2xSettings &s)
    {
        cl_int err = 0;
        // The buffers use the job's vectors as their storage, so these must not be resized or
        // freed before the buffers are released. Sizes are in bytes, hence two per RAW sample.
        cl_mem in =
            clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, job.raw.size() * 2, job.raw.data(), &err);
        ASSERT_EQ(err, CL_SUCCESS);
        cl_mem out =
            clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, job.yuv.size(), job.yuv.data(), &err);
        ASSERT_EQ(err, CL_SUCCESS);
        // The order is that of the kernel's parameters: after the two buffers, ints[i] goes to
        // argument 2 + i, so the black level is argument 10 and the gains are 11 to 13.
        const cl_int ints[] = {job.width,
                               job.height,
                               job.rawStride,
                               job.yuvStride,
                               0,
                               0,
                               orvex_host::RedColumn(s.pattern),
                               orvex_host::RedRow(s.pattern),
                               s.blackLevel};
        const cl_float gains[] = {s.gainR, s.gainG, s.gainB};
        ASSERT_EQ(clSetKernelArg(kernel, 0, sizeof(cl_mem), &in), CL_SUCCESS);
        ASSERT_EQ(clSetKernelArg(kernel, 1, sizeof(cl_mem), &out), CL_SUCCESS);
        for (cl_uint i = 0; i < 9; ++i) {
            ASSERT_EQ(clSetKernelArg(kernel, 2 + i, sizeof(cl_int), &ints[i]), CL_SUCCESS);
        }
        for (cl_uint i = 0; i < 3; ++i) {
            ASSERT_EQ(clSetKernelArg(kernel, 11 + i, sizeof(cl_float), &gains[i]), CL_SUCCESS);
        }
        // The object's geometry, rounded up past the image as a tuned launch would be.
        const size_t local[2] = {8, 8};
        // Rounds up, so that a part strip at the right or bottom edge still gets a work item.
        const size_t items[2] = {
            static_cast<size_t>((job.width / 2 + OpenClRaw2x::kQuadsPerItem - 1) / OpenClRaw2x::kQuadsPerItem),
            static_cast<size_t>((job.height / 2 + OpenClRaw2x::kQuadRowsPerItem - 1) / OpenClRaw2x::kQuadRowsPerItem)};
        // Adds a whole group before rounding down, so the launch passes the last needed item even
        // when the count is already a multiple: 8 items become 16, 3 become 8. A 2x2 image needs
        // one item and gets 64, and the kernel must write nothing for the other 63.
        const size_t global[2] = {(items[0] + local[0]) / local[0] * local[0],
                                  (items[1] + local[1]) / local[1] * local[1]};
        ASSERT_EQ(clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr), CL_SUCCESS);
        // The blocking map waits for the kernel and brings the vector behind the buffer up to
        // date, which is why callers can read job.yuv and the mapped address is used only for the
        // unmap.
        void *map = clEnqueueMapBuffer(queue, out, CL_TRUE, CL_MAP_READ, 0, job.yuv.size(), 0, nullptr, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        clEnqueueUnmapMemObject(queue, out, map, 0, nullptr, nullptr);
        // The unmap must be complete before the buffers are released and the caller goes on to use
        // the vectors.
        clFinish(queue);
        clReleaseMemObject(in);
        clReleaseMemObject(out);
    }

    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
};

TEST_F(KernelHarness, AgreesWithCpuObjectWithinOneCodeValue)
{
    // The green gain and the black level are not listed and keep the defaults of Raw2xSettings.
    struct Case {
        int w, h, rs, ys;
        BayerPattern pattern;
        float gainR, gainB;
    };
    for (const Case &c :
         {Case{30, 18, 36, 40, BayerPattern::kGRBG, 1.9f, 1.6f}, Case{64, 48, 64, 64, BayerPattern::kRGGB, 1.0f, 1.0f},
          Case{2, 2, 2, 2, BayerPattern::kBGGR, 1.2f, 1.3f}, Case{20, 10, 20, 24, BayerPattern::kGBRG, 2.0f, 1.1f},
          // Strips away from the edges, part strips (narrower than half a
          // strip, and wider) and part walks down.
          Case{100, 38, 104, 100, BayerPattern::kRGGB, 1.4f, 1.2f},
          Case{132, 36, 140, 136, BayerPattern::kGBRG, 1.7f, 1.5f},
          Case{84, 22, 90, 88, BayerPattern::kBGGR, 1.3f, 1.9f}}) {
        Raw2xSettings s;
        s.pattern = c.pattern;
        s.gainR = c.gainR;
        s.gainB = c.gainB;
        // The same seed gives both jobs the same mosaic, so a difference can come only from the
        // conversions.
        orvex_test::Raw2xJob gpu(c.w, c.h, c.rs, c.ys, 11u);
        orvex_test::Raw2xJob cpu(c.w, c.h, c.rs, c.ys, 11u);
        Run(gpu, s);
        orvex_host::CpuRaw2x object(s, 2);
        ASSERT_EQ(object.Process(&cpu.param, 0), 0);
        EXPECT_LE(orvex_test::MaxImageDifference(gpu.yuv.data(), cpu.yuv.data(), c.w, c.h, c.ys), 1) << c.w;
        // Also catches work items past the image that write into the end of a row.
        EXPECT_TRUE(gpu.PaddingUntouched()) << c.w;
    }
}

}  // namespace
