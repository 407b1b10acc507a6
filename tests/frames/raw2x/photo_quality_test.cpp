// The conversion's quality on photographs: each photo mosaicked as a sensor
// would have seen it (photo_mosaic.h), converted by both reference objects,
// the OpenCL one on PoCL through the runtime the library brings up (buffers
// in the host simulator's shared memory, imported without copies), and each
// image measured against the photo's own studio-range conversion.
//
// The floors are the figures the conversion reached before its kernel and its
// CPU object were rewritten for speed, less 0.05 dB: a faster conversion may
// not see worse.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "host_raw2x/cpu_raw2x.h"
#include "host_raw2x/opencl_raw2x.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"
#include "photo_mosaic.h"
#include "reference_conversion.h"

namespace {

using orvex_host::BayerPattern;
using orvex_host::Raw2xSettings;

const std::string kAssets = ORVEX_CL_ASSET_DIR;

struct PhotoCase {
    const char *name;
    const char *file;
    BayerPattern pattern;
    double luma, chroma;  // dB reached before, by both objects (the lower of the two)
    friend std::ostream &operator<<(std::ostream &os, const PhotoCase &c) { return os << c.name; }
};

constexpr double kAllowedLoss = 0.05;  // dB

// The runtime of the OpenCL object, up for the whole suite.
class PhotoQuality : public ::testing::TestWithParam<PhotoCase> {
protected:
    static void SetUpTestSuite()
    {
        sim = new orvex_host::HostSim;
        record = sim->Allocator();
        info = OrvexInitInfo{&record, &dummyObject};
        OrvexInit(&info);
        up = InitOpencl(&record, kAssets + "orvexV3.bin", kAssets + "orvex_opencl_optimized.conf");
    }
    static void TearDownTestSuite()
    {
        DestroyOpencl();
        OrvexDestroy();
        delete sim;
        sim = nullptr;
    }

    static orvex_host::HostSim *sim;
    static nxa_algo_mem_allocator_t record;
    static OrvexInitInfo info;
    static orvex_host::CpuRaw2x dummyObject;
    static bool up;
};

orvex_host::HostSim *PhotoQuality::sim = nullptr;
nxa_algo_mem_allocator_t PhotoQuality::record;
OrvexInitInfo PhotoQuality::info;
orvex_host::CpuRaw2x PhotoQuality::dummyObject;
bool PhotoQuality::up = false;

// One conversion's streams in driver buffers.
struct PhotoJob {
    int width, height;
    size_t yuvBytes;
    UniqueArr<uint16_t> raw;
    UniqueArr<uint8_t> yuv;
    Raw2xParam param;

    PhotoJob(const std::vector<uint16_t> &mosaic, int w, int h) :
        width(w), height(h), yuvBytes(static_cast<size_t>(w) * h * 3 / 2),
        raw(MakeUniqueArr<uint16_t>(static_cast<int>(mosaic.size()))),
        yuv(MakeUniqueArr<uint8_t>(static_cast<int>(yuvBytes)))
    {
        std::memset(&param, 0, sizeof(param));
        if (!raw || !yuv) {
            return;
        }
        std::memcpy(raw.get(), mosaic.data(), mosaic.size() * 2);
        std::memset(yuv.get(), 0, yuvBytes);
        param.inStreamInfo = {w, h, w, kRaw2xFormatRaw16, raw.get(), 0, static_cast<uint32_t>(mosaic.size() * 2)};
        param.outStreamInfo = {w, h, w, kRaw2xFormatYuv420Sp, yuv.get(), 0, static_cast<uint32_t>(yuvBytes)};
    }
};

TEST_P(PhotoQuality, BothObjectsKeepTheirPsnrAndAgreeWithinOneCodeValue)
{
    const PhotoCase &c = GetParam();
    ASSERT_TRUE(up);
    orvex_test::Photo photo;
    ASSERT_TRUE(orvex_test::LoadPhoto(std::string(ORVEX_PHOTO_DIR) + c.file, &photo)) << c.file;
    const int w = photo.width & ~1;
    const int h = photo.height & ~1;
    Raw2xSettings s;
    s.pattern = c.pattern;
    const auto mosaic = orvex_test::PhotoMosaic(photo, w, h, w, orvex_host::RedColumn(s.pattern),
                                                orvex_host::RedRow(s.pattern), s.blackLevel);
    const auto ideal = orvex_test::PhotoNv12(photo, w, h, w);

    PhotoJob gpu(mosaic, w, h);
    PhotoJob cpu(mosaic, w, h);
    ASSERT_TRUE(gpu.raw && gpu.yuv && cpu.raw && cpu.yuv);
    orvex_host::OpenClRaw2x opencl(s);
    orvex_host::CpuRaw2x portable(s, 4);
    ASSERT_EQ(opencl.Process(&gpu.param, 0), 0);
    ASSERT_EQ(portable.Process(&cpu.param, 0), 0);

    const auto clPsnr = orvex_test::Nv12Psnr(gpu.yuv.get(), ideal.data(), w, h, w);
    const auto cpuPsnr = orvex_test::Nv12Psnr(cpu.yuv.get(), ideal.data(), w, h, w);
    RecordProperty("opencl_luma_db", std::to_string(clPsnr.luma));
    RecordProperty("opencl_chroma_db", std::to_string(clPsnr.chroma));
    RecordProperty("cpu_luma_db", std::to_string(cpuPsnr.luma));
    RecordProperty("cpu_chroma_db", std::to_string(cpuPsnr.chroma));
    EXPECT_GE(clPsnr.luma, c.luma - kAllowedLoss);
    EXPECT_GE(clPsnr.chroma, c.chroma - kAllowedLoss);
    EXPECT_GE(cpuPsnr.luma, c.luma - kAllowedLoss);
    EXPECT_GE(cpuPsnr.chroma, c.chroma - kAllowedLoss);
    EXPECT_LE(orvex_test::MaxImageDifference(gpu.yuv.get(), cpu.yuv.get(), w, h, w), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Photos, PhotoQuality,
    ::testing::Values(PhotoCase{"chelsea_rggb", "chelsea.png", BayerPattern::kRGGB, 41.620, 44.288},
                      PhotoCase{"chelsea_bggr", "chelsea.png", BayerPattern::kBGGR, 41.535, 44.092},
                      PhotoCase{"motorcycle_rggb", "motorcycle_left.png", BayerPattern::kRGGB, 35.528, 39.417},
                      PhotoCase{"motorcycle_bggr", "motorcycle_left.png", BayerPattern::kBGGR, 35.556, 39.617}),
    [](const ::testing::TestParamInfo<PhotoCase> &info) { return std::string(info.param.name); });

}  // namespace
