// RAW-to-YUV conversion of the reference raw2x algorithm: black level,
// white balance on the mosaic, gradient-corrected demosaic, BT.601 transfer
// curve and studio-range BT.601 YCbCr, written as a 4:2:0 semi-planar image
// (luma plane, then interleaved CbCr). One work-item per 2x2 block; the
// launch may be rounded up, so items outside the image do nothing.

// Mirror without repeating the edge sample; the period is even, so the
// Bayer phase of the index is kept.
inline int Raw2yuvMirror(int i, int n)
{
    if (n == 1) {
        return 0;
    }
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) {
        i += period;
    }
    return i < n ? i : period - i;
}

inline float Raw2yuvEncode(float l)
{
    l = clamp(l, 0.0f, 1.0f);
    return l < 0.018f ? 4.5f * l : 1.099f * powr(l, 0.45f) - 0.099f;
}

inline uchar Raw2yuvQuantise(float v)
{
    return convert_uchar_sat(floor(v + 0.5f));
}

// Window of 6 x 6 normalised samples; the block's pixels sit at 2..3.
#define W(dx, dy) win[(py + (dy)) * 6 + (px + (dx))]

__kernel void orvex_raw2yuv_nv12(__global const ushort *raw, __global uchar *yuv, int width, int height, int rawStride,
                                 int yuvStride, int rawOffset, int yuvOffset, int redColumn, int redRow, int black,
                                 float gainR, float gainG, float gainB)
{
    const int bx = get_global_id(0);
    const int by = get_global_id(1);
    if (bx >= width / 2 || by >= height / 2) {
        return;
    }
    const float scale = 1.0f / (float)(1023 - black);
    float win[36];
    for (int r = 0; r < 6; ++r) {
        const int y = Raw2yuvMirror(2 * by - 2 + r, height);
        __global const ushort *row = raw + rawOffset + (size_t)y * (size_t)rawStride;
        const bool redY = (y & 1) == redRow;
        for (int c = 0; c < 6; ++c) {
            const int x = Raw2yuvMirror(2 * bx - 2 + c, width);
            const bool redX = (x & 1) == redColumn;
            const float gain = redY ? (redX ? gainR : gainG) : (redX ? gainG : gainB);
            const int sample = min((int)row[x], 1023) - black;
            win[r * 6 + c] = (float)max(sample, 0) * gain * scale;
        }
    }

    float3 encoded[4];
    __global uchar *luma = yuv + yuvOffset;
    for (int dy = 0; dy < 2; ++dy) {
        const int py = 2 + dy;
        const bool redY = ((2 * by + dy) & 1) == redRow;
        for (int dx = 0; dx < 2; ++dx) {
            const int px = 2 + dx;
            const bool redX = ((2 * bx + dx) & 1) == redColumn;
            const float c = W(0, 0);
            const float cross1 = W(-1, 0) + W(1, 0) + W(0, -1) + W(0, 1);
            const float cross2 = W(-2, 0) + W(2, 0) + W(0, -2) + W(0, 2);
            const float diag = W(-1, -1) + W(1, -1) + W(-1, 1) + W(1, 1);
            const float horiz1 = W(-1, 0) + W(1, 0);
            const float vert1 = W(0, -1) + W(0, 1);
            const float horiz2 = W(-2, 0) + W(2, 0);
            const float vert2 = W(0, -2) + W(0, 2);
            float3 rgb;
            if (redY == redX) {
                const float g = (4.0f * c + 2.0f * cross1 - cross2) / 8.0f;
                const float other = (6.0f * c + 2.0f * diag - 1.5f * cross2) / 8.0f;
                rgb = redY ? (float3)(c, g, other) : (float3)(other, g, c);
            } else {
                const float rowColour = (5.0f * c + 4.0f * horiz1 - diag - horiz2 + 0.5f * vert2) / 8.0f;
                const float columnColour = (5.0f * c + 4.0f * vert1 - diag - vert2 + 0.5f * horiz2) / 8.0f;
                rgb = redY ? (float3)(rowColour, c, columnColour) : (float3)(columnColour, c, rowColour);
            }
            const float3 e = (float3)(Raw2yuvEncode(rgb.x), Raw2yuvEncode(rgb.y), Raw2yuvEncode(rgb.z));
            encoded[dy * 2 + dx] = e;
            luma[(size_t)(2 * by + dy) * (size_t)yuvStride + (size_t)(2 * bx + dx)] =
                Raw2yuvQuantise(16.0f + 219.0f * (0.299f * e.x + 0.587f * e.y + 0.114f * e.z));
        }
    }
    const float3 m = (encoded[0] + encoded[1] + encoded[2] + encoded[3]) * 0.25f;
    const float y = 0.299f * m.x + 0.587f * m.y + 0.114f * m.z;
    __global uchar *chroma = luma + (size_t)yuvStride * (size_t)height + (size_t)by * (size_t)yuvStride + 2 * bx;
    chroma[0] = Raw2yuvQuantise(128.0f + 224.0f * (m.z - y) / 1.772f);
    chroma[1] = Raw2yuvQuantise(128.0f + 224.0f * (m.x - y) / 1.402f);
}
