// RAW-to-YUV conversion of the reference raw2x algorithm: black level,
// white balance on the mosaic, gradient-corrected demosaic, BT.601 transfer
// curve and studio-range BT.601 YCbCr, written as a 4:2:0 semi-planar image
// (luma plane, then interleaved CbCr).
//
// One work-item converts eight 2x2 blocks side by side, one block per
// vector lane: global size (ceil(width / 16), height / 2). The launch may be
// rounded up, so items outside the image do nothing.

// The helpers are forced inline: called out of line, the 36 tap vectors
// would go through memory for every work-item.
#define RAW2YUV_INLINE inline __attribute__((always_inline))

// Sixteen bytes stored at any address in one vector store (vstore16 may be
// lowered to sixteen byte stores).
typedef uchar16 __attribute__((aligned(1))) Raw2yuvUnalignedBytes;

// Mirror without repeating the edge sample; the period is even, so the
// Bayer phase of the index is kept.
RAW2YUV_INLINE int Raw2yuvMirror(int i, int n)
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

// The transfer curve: 4.5 L below 0.018, 1.099 L^0.45 - 0.099 above.
// L^0.45 = q^2 q^-0.2 with q = L^0.25 in [0.364, 1], two square roots (one
// instruction each in vector lanes, unlike powr) and a degree-5 fit
// (Chebyshev interpolation) of q^-0.2: the curve is within 2e-5 (a
// two-hundredth of a code value), and this is far cheaper than the power
// through log2 and 2^x, or a table whose lookups cannot be done per lane.
RAW2YUV_INLINE float8 Raw2yuvEncode(float8 l)
{
    l = clamp(l, 0.0f, 1.0f);
    const float8 q = sqrt(sqrt(fmax(l, 0.018f)));
    const float8 qPow =
        1.697498500f +
        q * (-2.284341620f + q * (3.922468229f + q * (-4.141260897f + q * (2.366725546f + q * -0.5611058641f))));
    const float8 curve = 1.099f * (qPow * q * q) - 0.099f;
    return select(curve, 4.5f * l, isless(l, 0.018f));
}

RAW2YUV_INLINE uchar8 Raw2yuvQuantise(float8 v)
{
    return convert_uchar8_sat(floor(v + 0.5f));
}

// What eight blocks give: both luma rows and the chroma row, interleaved as
// they lie in the image (16 bytes each).
typedef struct {
    uchar16 luma[2];
    uchar16 chroma;
} Raw2yuvBytes;

// a0 b0 a1 b1 ... a7 b7, written out: the library's shuffle2 is a call.
RAW2YUV_INLINE uchar16 Raw2yuvInterleave(uchar8 a, uchar8 b)
{
    return (uchar16)(a.s0, b.s0, a.s1, b.s1, a.s2, b.s2, a.s3, b.s3, a.s4, b.s4, a.s5, b.s5, a.s6, b.s6, a.s7, b.s7);
}

// tap[r][k], lane i: the normalised, balanced sample at row 2 by - 2 + r and
// column 2 (bx0 + i) - 2 + k; the blocks' own pixels are taps 2 and 3.
RAW2YUV_INLINE Raw2yuvBytes Raw2yuvConvert(float8 tap[6][6], int redColumn, int redRow)
{
    float8 er[4], eg[4], eb[4];
    for (int k = 0; k < 4; ++k) {
        const int py = 2 + (k >> 1);
        const int px = 2 + (k & 1);
        const bool redY = (k >> 1) == redRow;
        const bool redX = (k & 1) == redColumn;
#define P(dx, dy) tap[py + (dy)][px + (dx)]
        const float8 c = P(0, 0);
        const float8 cross2 = P(-2, 0) + P(2, 0) + P(0, -2) + P(0, 2);
        const float8 diag = P(-1, -1) + P(1, -1) + P(-1, 1) + P(1, 1);
        const float8 horiz1 = P(-1, 0) + P(1, 0);
        const float8 vert1 = P(0, -1) + P(0, 1);
        const float8 horiz2 = P(-2, 0) + P(2, 0);
        const float8 vert2 = P(0, -2) + P(0, 2);
#undef P
        float8 r, g, b;
        if (redY == redX) {
            // A red or blue site: green from the cross, the other colour from the diagonals.
            g = (4.0f * c + 2.0f * (horiz1 + vert1) - cross2) / 8.0f;
            const float8 other = (6.0f * c + 2.0f * diag - 1.5f * cross2) / 8.0f;
            r = redY ? c : other;
            b = redY ? other : c;
        } else {
            // A green site: its row's colour from the horizontal neighbours,
            // its column's from the vertical ones.
            const float8 rowColour = (5.0f * c + 4.0f * horiz1 - diag - horiz2 + 0.5f * vert2) / 8.0f;
            const float8 columnColour = (5.0f * c + 4.0f * vert1 - diag - vert2 + 0.5f * horiz2) / 8.0f;
            g = c;
            r = redY ? rowColour : columnColour;
            b = redY ? columnColour : rowColour;
        }
        er[k] = Raw2yuvEncode(r);
        eg[k] = Raw2yuvEncode(g);
        eb[k] = Raw2yuvEncode(b);
    }
    Raw2yuvBytes out;
    for (int dy = 0; dy < 2; ++dy) {
        const int l = 2 * dy;
        const uchar8 left = Raw2yuvQuantise(16.0f + 219.0f * (0.299f * er[l] + 0.587f * eg[l] + 0.114f * eb[l]));
        const uchar8 right =
            Raw2yuvQuantise(16.0f + 219.0f * (0.299f * er[l + 1] + 0.587f * eg[l + 1] + 0.114f * eb[l + 1]));
        out.luma[dy] = Raw2yuvInterleave(left, right);
    }
    const float8 mr = (er[0] + er[1] + er[2] + er[3]) * 0.25f;
    const float8 mg = (eg[0] + eg[1] + eg[2] + eg[3]) * 0.25f;
    const float8 mb = (eb[0] + eb[1] + eb[2] + eb[3]) * 0.25f;
    const float8 y = 0.299f * mr + 0.587f * mg + 0.114f * mb;
    const uchar8 cb = Raw2yuvQuantise(128.0f + 224.0f * (mb - y) / 1.772f);
    const uchar8 cr = Raw2yuvQuantise(128.0f + 224.0f * (mr - y) / 1.402f);
    out.chroma = Raw2yuvInterleave(cb, cr);
    return out;
}

__kernel void orvex_raw2yuv_nv12(__global const ushort *raw, __global uchar *yuv, int width, int height, int rawStride,
                                 int yuvStride, int rawOffset, int yuvOffset, int redColumn, int redRow, int black,
                                 float gainR, float gainG, float gainB)
{
    const int blocks = width / 2;
    const int bx0 = get_global_id(0) * 8;
    const int by = get_global_id(1);
    if (bx0 >= blocks || by >= height / 2) {
        return;
    }
    // Gains by the parity of a sample's row and column; a window starts on an
    // even row and column, and mirroring keeps parities.
    const float scale = 1.0f / (float)(1023 - black);
    const float redRowGain[2] = {(redColumn == 0 ? gainR : gainG) * scale, (redColumn == 0 ? gainG : gainR) * scale};
    const float blueRowGain[2] = {(redColumn == 0 ? gainG : gainB) * scale, (redColumn == 0 ? gainB : gainG) * scale};
    __global const ushort *src = raw + rawOffset;
    __global uchar *luma = yuv + yuvOffset + (size_t)(2 * by) * (size_t)yuvStride + 2 * bx0;
    __global uchar *chroma = yuv + yuvOffset + (size_t)yuvStride * (size_t)(height + by) + 2 * bx0;
    const bool inside = bx0 >= 1 && by >= 1 && 2 * by + 4 <= height && 2 * bx0 + 18 <= width;

    float8 tap[6][6];
    for (int r = 0; r < 6; ++r) {
        const bool redY = (r & 1) == redRow;
        const float g0 = redY ? redRowGain[0] : blueRowGain[0];
        const float g1 = redY ? redRowGain[1] : blueRowGain[1];
        ushort16 a;  // columns 2 bx0 - 2 .. 2 bx0 + 13
        ushort4 b;   // columns 2 bx0 + 14 .. 2 bx0 + 17
        if (inside) {
            __global const ushort *row = src + (size_t)(2 * by - 2 + r) * (size_t)rawStride + (2 * bx0 - 2);
            a = vload16(0, row);
            b = vload4(0, row + 16);
        } else {
            __global const ushort *row = src + (size_t)Raw2yuvMirror(2 * by - 2 + r, height) * (size_t)rawStride;
            // Lanes past the last block read mirrored samples too; they are not stored.
            ushort v[20];
            for (int k = 0; k < 20; ++k) {
                v[k] = row[Raw2yuvMirror(2 * bx0 - 2 + k, width)];
            }
            a = vload16(0, v);
            b = vload4(0, v + 16);
        }
        // max(min(s, 1023) - black, 0) in saturating 16-bit arithmetic.
        a = sub_sat(min(a, (ushort)1023), (ushort)black);
        b = sub_sat(min(b, (ushort)1023), (ushort)black);
        tap[r][0] = convert_float8(a.even) * g0;
        tap[r][1] = convert_float8(a.odd) * g1;
        tap[r][2] = convert_float8((ushort8)(a.s2468, a.sACE, b.s0)) * g0;
        tap[r][3] = convert_float8((ushort8)(a.s3579, a.sBDF, b.s1)) * g1;
        tap[r][4] = convert_float8((ushort8)(a.s468A, a.sCE, b.s0, b.s2)) * g0;
        tap[r][5] = convert_float8((ushort8)(a.s579B, a.sDF, b.s1, b.s3)) * g1;
    }
    const Raw2yuvBytes out = Raw2yuvConvert(tap, redColumn, redRow);
    if (bx0 + 8 <= blocks) {
        *(__global Raw2yuvUnalignedBytes *)luma = out.luma[0];
        *(__global Raw2yuvUnalignedBytes *)(luma + yuvStride) = out.luma[1];
        *(__global Raw2yuvUnalignedBytes *)chroma = out.chroma;
        return;
    }
    uchar bytes[3][16];
    vstore16(out.luma[0], 0, bytes[0]);
    vstore16(out.luma[1], 0, bytes[1]);
    vstore16(out.chroma, 0, bytes[2]);
    for (int k = 0; k < 2 * (blocks - bx0); ++k) {
        luma[k] = bytes[0][k];
        luma[yuvStride + k] = bytes[1][k];
        chroma[k] = bytes[2][k];
    }
}
