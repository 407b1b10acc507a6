#include "orvex/packed_raw.h"

#include <pthread.h>

#include "log/orvex_log.h"
#include "orvex/nxguardc.h"
#include "utils/common/elapsed_clock.h"
#include "utils/packed_raw/unpack_kernels.h"

namespace {

constexpr int kBands = 4;
constexpr int kFormatRaw10 = 10;
constexpr uint64_t kRowOffsetLimit = 0x7FFFFFFF;
constexpr uint32_t kClearSamplesLimit = 1U << 30;
constexpr size_t kClearBytesCap = 0x7FFFFFFF;

// The workers log under their own function names, which the logging macros
// cannot take from __func__ inside the shared band code.
#define ORVEX_BAND_LOGE(worker, fmt, ...)                                                                       \
    ::VXC::Logger::E(ORVEX_LOG_TAG, "%s, %s, %d, " fmt, ::VXC::LogDetail::BaseName(__FILE__), worker, __LINE__, \
                     ##__VA_ARGS__)

struct Packing {
    size_t (*pitchBytes)(const UnpackBand &band);
    orvex_unpack::RowFn orvex_unpack::RowKernels::*row;
    bool takesStride;  // the caller's stride is the row pitch
};

size_t Raw10Pitch(const UnpackBand &band)
{
    return orvex_unpack::Raw10PitchBytes(band.width);
}

size_t MipiPitch(const UnpackBand &band)
{
    return static_cast<size_t>(static_cast<uint32_t>(band.stride));
}

const Packing kRaw10Packing = {Raw10Pitch, &orvex_unpack::RowKernels::raw10Row, false};
const Packing kMipiPacking = {MipiPitch, &orvex_unpack::RowKernels::mipiRow, true};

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

void ConvertRows(const UnpackBand &band, const Packing &packing)
{
    const orvex_unpack::RowFn row = orvex_unpack::ActiveKernels().*packing.row;
    const auto *src = reinterpret_cast<const uint8_t *>(band.src);
    const size_t pitch = packing.pitchBytes(band);
    const size_t width = static_cast<size_t>(band.width);
    for (int r = band.startRow; r < band.endRow; ++r) {
        row(src + static_cast<size_t>(r) * pitch, band.dst + static_cast<size_t>(r) * width, band.width);
    }
}

void ConvertBand(UnpackBand *band, const char *worker, const Packing &packing)
{
    if (band->src == nullptr || band->dst == nullptr || band->startRow < 0 || band->endRow < band->startRow) {
        return;
    }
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
    ConvertRows(*band, packing);
    band->result = 0;
}

}  // namespace

void *Raw10To16Caller(void *band)
{
    ConvertBand(static_cast<UnpackBand *>(band), __func__, kRaw10Packing);
    return nullptr;
}

void *MipiRawTo16Caller(void *band)
{
    ConvertBand(static_cast<UnpackBand *>(band), __func__, kMipiPacking);
    return nullptr;
}

int Raw10To16Opt(unsigned short *src, unsigned short *dst, int width, int height, int stride, int format)
{
    ORVEX_LOGD("Enter %s \n", __func__);
    const ElapsedClock clock;
    const int q = height / kBands;
    void *(*const worker)(void *) = format == kFormatRaw10 ? Raw10To16Caller : MipiRawTo16Caller;

    // Bands 0..3 go to the threads, band 4 (the rows left over) to this one.
    UnpackBand bands[kBands + 1];
    for (int i = 0; i <= kBands; ++i) {
        const int end = i < kBands ? (i + 1) * q : height;
        bands[i] = UnpackBand{src, dst, width, stride, i * q, end, 0};
    }
    pthread_t threads[kBands];
    bool started[kBands];
    for (int i = 0; i < kBands; ++i) {
        started[i] = pthread_create(&threads[i], nullptr, worker, &bands[i]) == 0;
        if (!started[i]) {
            ORVEX_LOGE("pthread_create for post process fail.");
        }
    }
    if (height % kBands != 0) {
        worker(&bands[kBands]);
    }
    // A band whose thread could not be started is converted here instead of
    // being left unconverted behind a successful result.
    for (int i = 0; i < kBands; ++i) {
        if (!started[i]) {
            worker(&bands[i]);
        }
    }
    for (int i = 0; i < kBands; ++i) {
        if (started[i]) {
            pthread_join(threads[i], nullptr);
        }
    }
    for (const UnpackBand &band : bands) {
        if (band.result != 0) {
            ORVEX_LOGE("Raw10ToRaw16 fail.");
            return band.result;
        }
    }
    ORVEX_LOGD(ORVEX_TIME_FORMAT, __func__, clock.ElapsedMs());
    ORVEX_LOGD("Exit %s \n", __func__);
    return 0;
}
