#include "orvex/util/packed_raw.h"

#include <cstddef>
#include <type_traits>

#include "log/orvex_log.h"
#include "orvex/util/nxguardc.h"
#include "utils/common/band_threads.h"
#include "utils/common/elapsed_clock.h"
#include "utils/common/orvex_trace.h"
#include "utils/packed_raw/unpack_kernels.h"

namespace {

constexpr int kBands = 4;
constexpr int kFormatRaw10 = 10;
constexpr uint64_t kRowOffsetLimit = 0x7FFFFFFF;
constexpr uint32_t kClearSamplesLimit = 1U << 30;
constexpr size_t kClearBytesCap = 0x7FFFFFFF;
constexpr char kWorkerName[] = "orvex-unpack";

// The workers log under their own function names, which the logging macros
// cannot take from __func__ inside the shared band code.
#define ORVEX_BAND_LOGE(worker, fmt, ...)                                                                       \
    ::VXC::Logger::E(ORVEX_LOG_TAG, "%s, %s, %d, " fmt, ::VXC::LogDetail::BaseName(__FILE__), worker, __LINE__, \
                     ##__VA_ARGS__)

struct Packing {
    const char *worker;  // the exported worker's name, for its messages
    size_t (*pitchBytes)(const UnpackBand &band);
    orvex_unpack::RowFn orvex_unpack::RowKernels::*row;
    bool takesStride;    // the caller's stride is the row pitch
    bool endsAtLastRow;  // a row may run past its pitch, but not past the frame's last row
};

size_t Raw10Pitch(const UnpackBand &band)
{
    return Raw10PitchBytes(band.width);
}

size_t MipiPitch(const UnpackBand &band)
{
    return static_cast<size_t>(static_cast<uint32_t>(band.stride));
}

const Packing kRaw10Packing = {"Raw10To16Caller", Raw10Pitch, &orvex_unpack::RowKernels::raw10Row, false, true};
const Packing kMipiPacking = {"MipiRawTo16Caller", MipiPitch, &orvex_unpack::RowKernels::mipiRow, true, false};

// What Raw10To16Opt hands each thread: the exported band record first, so
// that the thread's argument is an UnpackBand as well, and the frame's
// height, up to whose end the band's last row may read.
struct FrameBand {
    UnpackBand band;
    int32_t frameRows;
};
static_assert(std::is_standard_layout<FrameBand>::value && offsetof(FrameBand, band) == 0,
              "a FrameBand is addressed as its UnpackBand");

// A negative width is refused here as well: it would turn the clearing and
// the row arithmetic into huge sizes even for a band that starts at row 0.
// So is a negative stride where it is the row pitch.
bool RowsOutOfBounds(const UnpackBand &band, const Packing &packing)
{
    const int64_t offset = static_cast<int64_t>(band.width) * band.startRow;
    return band.width < 0 || (packing.takesStride && band.stride < 0) ||
           static_cast<uint64_t>(offset) >= kRowOffsetLimit;
}

// Capacity (and count) of the band's clearing; huge bands are capped.
size_t ClearBytes(const UnpackBand &band)
{
    const uint32_t samples = static_cast<uint32_t>(band.endRow - band.startRow) * static_cast<uint32_t>(band.width);
    return samples >= kClearSamplesLimit ? kClearBytesCap : static_cast<size_t>(samples) * sizeof(uint16_t);
}

// A format-10 row whose sample bytes reach `frameRows` rows of the pitch or
// further is decoded from the bytes before that point, the bits past it as
// 0; every other row is read whole, into the next row's first bytes if it is
// longer than the pitch. MIPI rows are read where the caller's stride puts
// them.
void ConvertRows(const UnpackBand &band, const Packing &packing, int32_t frameRows)
{
    const orvex_unpack::RowFn row = orvex_unpack::ActiveKernels().*packing.row;
    const auto *src = reinterpret_cast<const uint8_t *>(band.src);
    const size_t pitch = packing.pitchBytes(band);
    const size_t width = static_cast<size_t>(band.width);
    const size_t rowBytes = orvex_unpack::Raw10RowBytes(band.width);
    const size_t frameEnd = static_cast<size_t>(frameRows) * pitch;
    for (int r = band.startRow; r < band.endRow; ++r) {
        const size_t start = static_cast<size_t>(r) * pitch;
        uint16_t *out = band.dst + static_cast<size_t>(r) * width;
        if (packing.endsAtLastRow && start + rowBytes > frameEnd) {
            orvex_unpack::Raw10RowClipped(row, src + start, frameEnd > start ? frameEnd - start : 0, out, band.width);
        } else {
            row(src + start, out, band.width);
        }
    }
}

void ConvertBand(UnpackBand *band, const Packing &packing, int32_t frameRows)
{
    ORVEX_TRACE_SPAN("orvex.unpack.band");
    if (band->src == nullptr || band->dst == nullptr || band->startRow < 0 || band->endRow < band->startRow) {
        return;
    }
    const char *worker = packing.worker;
    band->result = ORVEX_UNPACK_OUT_OF_BOUNDS;
    if (RowsOutOfBounds(*band, packing)) {
        ORVEX_BAND_LOGE(worker, "ERROR: %s failed in %s line %d,error code:%d !\n", "out of bounds", worker, __LINE__,
                        0);
        return;
    }
    // The row converters write every word of the band (a MIPI row's samples
    // without a whole group as 0), so the band is not filled twice: the
    // bounds-checked fill runs its checks on the band's capacity with a
    // count of 0, which fails exactly when the full clearing would.
    const size_t clearBytes = ClearBytes(*band);
    uint16_t *first = band->dst + static_cast<size_t>(band->startRow) * static_cast<size_t>(band->width);
    if (memset_s(first, clearBytes, 0, 0) != ERR_OK) {
        ORVEX_BAND_LOGE(worker, "memset_s fail.");
        band->result = ORVEX_UNPACK_CLEAR_FAILED;
        return;
    }
    ConvertRows(*band, packing, frameRows);
    band->result = ORVEX_OK;
}

// Thread entries of Raw10To16Opt: the band's last row is an interior row of
// the frame unless the band ends the frame, and reads on into the next.
void *Raw10FrameBand(void *job)
{
    orvex_bands::NameWorker(kWorkerName);
    auto *frameBand = static_cast<FrameBand *>(job);
    ConvertBand(&frameBand->band, kRaw10Packing, frameBand->frameRows);
    return nullptr;
}

void *MipiFrameBand(void *job)
{
    orvex_bands::NameWorker(kWorkerName);
    auto *frameBand = static_cast<FrameBand *>(job);
    ConvertBand(&frameBand->band, kMipiPacking, frameBand->frameRows);
    return nullptr;
}

}  // namespace

size_t Raw10PitchBytes(int width)
{
    if (width < 1) {
        return 0;
    }
    const size_t units = static_cast<size_t>(width) * 10 / 16;
    return (units + 7) / 8 * 8 * 2;
}

// Called on its own, a worker knows nothing of the frame beyond its band:
// it reads nothing past the band's last row, as if the frame ended there.
void *Raw10To16Caller(void *band)
{
    auto *rows = static_cast<UnpackBand *>(band);
    ConvertBand(rows, kRaw10Packing, rows->endRow);
    return nullptr;
}

void *MipiRawTo16Caller(void *band)
{
    auto *rows = static_cast<UnpackBand *>(band);
    ConvertBand(rows, kMipiPacking, rows->endRow);
    return nullptr;
}

int Raw10To16Opt(unsigned short *src, unsigned short *dst, int width, int height, int stride, int format)
{
    ORVEX_LOGD("Enter %s \n", __func__);
    ORVEX_TRACE_SPAN("orvex.unpack");
    const ElapsedClock clock;
    const int q = height / kBands;
    void *(*const worker)(void *) = format == kFormatRaw10 ? Raw10FrameBand : MipiFrameBand;

    // Bands 0..3 go to the threads, band 4 (the rows left over) to this one.
    FrameBand bands[kBands + 1];
    for (int i = 0; i <= kBands; ++i) {
        const int end = i < kBands ? (i + 1) * q : height;
        bands[i] = FrameBand{UnpackBand{src, dst, width, stride, i * q, end, 0}, height};
    }
    void *jobs[kBands + 1];
    for (int i = 0; i <= kBands; ++i) {
        jobs[i] = &bands[i];
    }
    const int unstarted = orvex_bands::Run(worker, jobs, kBands, height % kBands != 0);
    for (int i = 0; i < unstarted; ++i) {
        ORVEX_LOGE("pthread_create for post process fail.");
    }
    for (const FrameBand &band : bands) {
        if (band.band.result != ORVEX_OK) {
            ORVEX_LOGE("Raw10ToRaw16 fail.");
            return band.band.result;
        }
    }
    ORVEX_LOGD(ORVEX_TIME_FORMAT, __func__, clock.ElapsedMs());
    ORVEX_LOGD("Exit %s \n", __func__);
    return ORVEX_OK;
}
