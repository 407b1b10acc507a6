// RAW-to-YUV conversion of the reference raw2x algorithm: black level,
// white balance on the mosaic, gradient-corrected demosaic, BT.601 transfer
// curve and studio-range BT.601 YCbCr, written as a 4:2:0 semi-planar image
// (luma plane, then interleaved CbCr).
//
// One work-item converts a strip of sixteen Bayer quads (2x2 blocks) side by
// side, one quad per vector lane, and walks down RAW2YUV_QUAD_ROWS quad rows
// of it: global size (ceil(width / 32), ceil(height / 2 / RAW2YUV_QUAD_ROWS)).
// The launch may be rounded up, so items outside the image do nothing. A quad
// is also the chroma block, so its four pixels share one set of taps and one
// Cb, Cr pair.
//
// The window an item keeps while it walks: the six mosaic rows around its
// quad row (2 by - 2 .. 2 by + 3), each as six tap vectors of normalised,
// balanced samples. Lane i of tap k holds column 2 (bx0 + i) - 2 + k:
//
//   tap      0     1     2     3     4     5
//   column  -2    -1   left right   +2    +3     (relative to the quad)
//
// so a site's neighbour dx columns away is tap 2 + dx (left site) or 3 + dx
// (right site). A step down moves rows 2..5 up to 0..3 and reads two new rows:
// every sample is read and converted once per item, not once per quad row.

#define RAW2YUV_QUAD_ROWS 8

// The helpers are forced inline and their loops unrolled: the window stays
// in registers only with constant indices.
#define RAW2YUV_INLINE inline __attribute__((always_inline))

// Sixteen bytes stored, and sixteen samples loaded, at any address in one
// vector access (vstore16 may be lowered to sixteen byte stores, vload16 to
// four loads and the shuffles that join them).
typedef uchar16 __attribute__((aligned(1))) Raw2yuvUnalignedBytes;
typedef ushort16 __attribute__((aligned(2))) Raw2yuvUnalignedSamples;

typedef struct {
    float16 tap[6];
} Raw2yuvRow;

// Mirror without repeating the edge sample, for n >= 2 and indices up to
// 2 (n - 1) past either end; the period is even, so the Bayer phase is kept.
RAW2YUV_INLINE int Raw2yuvMirror(int i, int n)
{
    i = abs(i);
    i = n - 1 - abs(n - 1 - i);
    return abs(i);
}

// Gains of the even and odd columns of mosaic row y, over the sample range.
RAW2YUV_INLINE float2 Raw2yuvRowGains(int y, int redColumn, int redRow, float3 gains, float scale)
{
    const float2 onRedRow = redColumn == 0 ? (float2)(gains.x, gains.y) : (float2)(gains.y, gains.x);
    const float2 onBlueRow = redColumn == 0 ? (float2)(gains.y, gains.z) : (float2)(gains.z, gains.y);
    return ((y & 1) == redRow ? onRedRow : onBlueRow) * scale;
}

// Black level and white balance of a row's samples from column 2 bx0 - 2 on
// (36 of them, in halves of 16 starting at 0, 16, 2, 18, 4 and 20): the run
// starting at 2 k, read as column pairs, gives taps 2 k (its even columns) and
// 2 k + 1 (its odd ones).
RAW2YUV_INLINE Raw2yuvRow Raw2yuvBalance(const ushort16 halves[6], ushort black, float2 gain)
{
    Raw2yuvRow row;
#pragma unroll
    for (int k = 0; k < 3; ++k) {
        // max(min(s, 1023) - black, 0) in saturating 16-bit arithmetic.
        const uint16 pairs = (uint16)(as_uint8(sub_sat(min(halves[2 * k], (ushort)1023), black)),
                                      as_uint8(sub_sat(min(halves[2 * k + 1], (ushort)1023), black)));
        row.tap[2 * k] = convert_float16(as_int16(pairs & 0xFFFFu)) * gain.x;
        row.tap[2 * k + 1] = convert_float16(as_int16(pairs >> 16)) * gain.y;
    }
    return row;
}

RAW2YUV_INLINE ushort16 Raw2yuvLoad16(__global const ushort *p)
{
    return *(__global const Raw2yuvUnalignedSamples *)p;
}

// Row y of the window, mirrored at the image's edges.
RAW2YUV_INLINE Raw2yuvRow Raw2yuvLoadRow(__global const ushort *src, int y, int bx0, int width, int height,
                                         int rawStride, bool inside, ushort black, float2 gain)
{
    __global const ushort *row = src + (size_t)Raw2yuvMirror(y, height) * (size_t)rawStride;
    if (inside) {
        __global const ushort *run = row + 2 * bx0 - 2;
        const ushort16 halves[6] = {Raw2yuvLoad16(run),      Raw2yuvLoad16(run + 16), Raw2yuvLoad16(run + 2),
                                    Raw2yuvLoad16(run + 18), Raw2yuvLoad16(run + 4),  Raw2yuvLoad16(run + 20)};
        return Raw2yuvBalance(halves, black, gain);
    }
    // Lanes past the last quad read mirrored samples too; they are not stored.
    ushort v[36];
    for (int k = 0; k < 36; ++k) {
        v[k] = row[Raw2yuvMirror(min(2 * bx0 - 2 + k, width + 1), width)];
    }
    const ushort16 halves[6] = {vload16(0, v),      vload16(0, v + 16), vload16(0, v + 2),
                                vload16(0, v + 18), vload16(0, v + 4),  vload16(0, v + 20)};
    return Raw2yuvBalance(halves, black, gain);
}

// Sums of a site's neighbours dx columns and dy rows away.
typedef struct {
    float16 centre, horiz1, vert1, horiz2, vert2, diag;
} Raw2yuvNeighbours;

// The site at tap px of window row py; pairs[k] is the sum of tap k of the
// rows just above and below it, which the quad's two sites of that row
// share (one site's vertical neighbours are part of the other's diagonal).
RAW2YUV_INLINE Raw2yuvNeighbours Raw2yuvGather(const Raw2yuvRow w[6], int py, int px, const float16 pairs[6])
{
#define P(dx, dy) w[py + (dy)].tap[px + (dx)]
    Raw2yuvNeighbours n;
    n.centre = P(0, 0);
    n.horiz1 = P(-1, 0) + P(1, 0);
    n.vert1 = pairs[px];
    n.horiz2 = P(-2, 0) + P(2, 0);
    n.vert2 = P(0, -2) + P(0, 2);
    n.diag = pairs[px - 1] + pairs[px + 1];
#undef P
    return n;
}

// The gradient-corrected filters, their weights (eighths) folded into the
// constants: at a red or blue site, green from the cross and the opposite
// colour from the diagonals; at a green site, the colour of its row from the
// horizontal neighbours and that of its column from the vertical ones. Their
// results are clamped at 0 here, as the samples they stand beside are.
RAW2YUV_INLINE void Raw2yuvAtRedOrBlue(Raw2yuvNeighbours n, float16 *green, float16 *opposite)
{
    const float16 cross2 = n.horiz2 + n.vert2;
    *green = max(0.5f * n.centre + 0.25f * (n.horiz1 + n.vert1) - 0.125f * cross2, 0.0f);
    *opposite = max(0.75f * n.centre + 0.25f * n.diag - 0.1875f * cross2, 0.0f);
}

RAW2YUV_INLINE void Raw2yuvAtGreen(Raw2yuvNeighbours n, float16 *rowColour, float16 *columnColour)
{
    const float16 base = 0.625f * n.centre - 0.125f * n.diag;
    *rowColour = max(base + 0.5f * n.horiz1 - 0.125f * n.horiz2 + 0.0625f * n.vert2, 0.0f);
    *columnColour = max(base + 0.5f * n.vert1 - 0.125f * n.vert2 + 0.0625f * n.horiz2, 0.0f);
}

// Linear R, G, B of the quads' four sites (0 top left, 1 top right, 2 bottom
// left, 3 bottom right).
typedef struct {
    float16 r[4], g[4], b[4];
} Raw2yuvLinear;

RAW2YUV_INLINE Raw2yuvLinear Raw2yuvDemosaic(const Raw2yuvRow w[6], int redColumn, int redRow)
{
    // Vertical pairs around the top row (rows 1 and 3) and the bottom one
    // (rows 2 and 4), for taps 1 to 4.
    float16 pairs[2][6];
#pragma unroll
    for (int dy = 0; dy < 2; ++dy) {
#pragma unroll
        for (int k = 1; k < 5; ++k) {
            pairs[dy][k] = w[1 + dy].tap[k] + w[3 + dy].tap[k];
        }
    }
    Raw2yuvLinear out;
#pragma unroll
    for (int k = 0; k < 4; ++k) {
        const bool redY = (k >> 1) == redRow;
        const bool redX = (k & 1) == redColumn;
        const Raw2yuvNeighbours n = Raw2yuvGather(w, 2 + (k >> 1), 2 + (k & 1), pairs[k >> 1]);
        float16 a, b;
        if (redY == redX) {
            Raw2yuvAtRedOrBlue(n, &a, &b);
            out.g[k] = a;
            out.r[k] = redY ? n.centre : b;
            out.b[k] = redY ? b : n.centre;
        } else {
            Raw2yuvAtGreen(n, &a, &b);
            out.g[k] = n.centre;
            out.r[k] = redY ? a : b;
            out.b[k] = redY ? b : a;
        }
    }
    return out;
}

// The transfer curve: 4.5 L below 0.018, 1.099 L^0.45 - 0.099 above, the
// latter as a degree-6 polynomial of s = L^0.5 in [0.134, 1], fitted for the
// least largest error: one square root, the costliest instruction here, and
// six multiply-adds, within 1.4e-5 of the curve (a three-hundredth of a code
// value). A table would need a lookup per lane.
// L >= 0.
RAW2YUV_INLINE float16 Raw2yuvEncode(float16 l)
{
    l = min(l, 1.0f);
    const float16 s = sqrt(max(l, 0.018f));
    const float16 curve =
        -8.968730271e-02f +
        s * (1.357441783e+00f +
             s * (-7.609230876e-01f +
                  s * (1.205142260e+00f + s * (-1.288011551e+00f + s * (7.673100233e-01f + s * -1.912853718e-01f)))));
    return select(curve, 4.5f * l, isless(l, 0.018f));
}

// Studio-range samples of encoded values in [0, 1] lie in [16, 240], so
// rounding to nearest is the truncation of the value plus one half.
RAW2YUV_INLINE uchar16 Raw2yuvRound(float16 halfUp)
{
    return convert_uchar16(convert_int16(halfUp));
}

// 16 + 219 (0.299 R' + 0.587 G' + 0.114 B').
RAW2YUV_INLINE uchar16 Raw2yuvLuma(float16 r, float16 g, float16 b)
{
    return Raw2yuvRound(16.5f + 65.481f * r + 128.553f * g + 24.966f * b);
}

// Sixteen samples of each of two rows of bytes, interleaved a0 b0 a1 b1 ...
// into two runs of sixteen bytes, written out: the library's shuffle2 is a
// call.
typedef struct {
    uchar16 lo, hi;
} Raw2yuvRun;

RAW2YUV_INLINE Raw2yuvRun Raw2yuvInterleave(uchar16 a, uchar16 b)
{
    Raw2yuvRun run;
    run.lo = (uchar16)(a.s0, b.s0, a.s1, b.s1, a.s2, b.s2, a.s3, b.s3, a.s4, b.s4, a.s5, b.s5, a.s6, b.s6, a.s7, b.s7);
    run.hi = (uchar16)(a.s8, b.s8, a.s9, b.s9, a.sA, b.sA, a.sB, b.sB, a.sC, b.sC, a.sD, b.sD, a.sE, b.sE, a.sF, b.sF);
    return run;
}

// The quads' bytes as they lie in the image: both luma rows and the chroma row.
typedef struct {
    Raw2yuvRun luma[2];
    Raw2yuvRun chroma;
} Raw2yuvBytes;

RAW2YUV_INLINE Raw2yuvBytes Raw2yuvYcbcr(Raw2yuvLinear lin)
{
    float16 er[4], eg[4], eb[4];
#pragma unroll
    for (int k = 0; k < 4; ++k) {
        er[k] = Raw2yuvEncode(lin.r[k]);
        eg[k] = Raw2yuvEncode(lin.g[k]);
        eb[k] = Raw2yuvEncode(lin.b[k]);
    }
    Raw2yuvBytes out;
    out.luma[0] = Raw2yuvInterleave(Raw2yuvLuma(er[0], eg[0], eb[0]), Raw2yuvLuma(er[1], eg[1], eb[1]));
    out.luma[1] = Raw2yuvInterleave(Raw2yuvLuma(er[2], eg[2], eb[2]), Raw2yuvLuma(er[3], eg[3], eb[3]));
    // Chroma of the quad's mean R', G', B', the mean's quarter folded into
    // the constants: sums of the four, and four times their luma.
    const float16 sr = (er[0] + er[1]) + (er[2] + er[3]);
    const float16 sg = (eg[0] + eg[1]) + (eg[2] + eg[3]);
    const float16 sb = (eb[0] + eb[1]) + (eb[2] + eb[3]);
    const float16 y4 = 0.299f * sr + 0.587f * sg + 0.114f * sb;
    const uchar16 cb = Raw2yuvRound(128.5f + (56.0f / 1.772f) * (sb - y4));
    const uchar16 cr = Raw2yuvRound(128.5f + (56.0f / 1.402f) * (sr - y4));
    out.chroma = Raw2yuvInterleave(cb, cr);
    return out;
}

// The first `count` bytes of a run (none when count <= 0).
RAW2YUV_INLINE void Raw2yuvStorePart(uchar16 v, __global uchar *dst, int count)
{
    uchar bytes[16];
    vstore16(v, 0, bytes);
    for (int k = 0; k < min(count, 16); ++k) {
        dst[k] = bytes[k];
    }
}

RAW2YUV_INLINE void Raw2yuvStoreRun(Raw2yuvRun run, __global uchar *dst, int bytes)
{
    if (bytes == 32) {
        *(__global Raw2yuvUnalignedBytes *)dst = run.lo;
        *(__global Raw2yuvUnalignedBytes *)(dst + 16) = run.hi;
        return;
    }
    Raw2yuvStorePart(run.lo, dst, bytes);
    Raw2yuvStorePart(run.hi, dst + 16, bytes - 16);
}

__kernel void orvex_raw2yuv_nv12(__global const ushort *raw, __global uchar *yuv, int width, int height, int rawStride,
                                 int yuvStride, int rawOffset, int yuvOffset, int redColumn, int redRow, int black,
                                 float gainR, float gainG, float gainB)
{
    const int quads = width / 2;
    const int bx0 = get_global_id(0) * 16;
    const int by0 = get_global_id(1) * RAW2YUV_QUAD_ROWS;
    if (bx0 >= quads || by0 >= height / 2) {
        return;
    }
    const int byEnd = min(by0 + RAW2YUV_QUAD_ROWS, height / 2);
    const float3 gains = (float3)(gainR, gainG, gainB);
    const float scale = 1.0f / (float)(1023 - black);
    const ushort blackLevel = (ushort)black;
    const bool inside = bx0 >= 1 && 2 * bx0 + 34 <= width;
    const int bytes = 2 * min(16, quads - bx0);
    __global const ushort *src = raw + rawOffset;

    Raw2yuvRow w[6];
#pragma unroll
    for (int r = 2; r < 6; ++r) {
        const int y = 2 * by0 - 4 + r;
        w[r] = Raw2yuvLoadRow(src, y, bx0, width, height, rawStride, inside, blackLevel,
                              Raw2yuvRowGains(y, redColumn, redRow, gains, scale));
    }
    for (int by = by0; by < byEnd; ++by) {
#pragma unroll
        for (int r = 0; r < 4; ++r) {
            w[r] = w[r + 2];
        }
#pragma unroll
        for (int r = 4; r < 6; ++r) {
            const int y = 2 * by - 2 + r;
            w[r] = Raw2yuvLoadRow(src, y, bx0, width, height, rawStride, inside, blackLevel,
                                  Raw2yuvRowGains(y, redColumn, redRow, gains, scale));
        }
        const Raw2yuvBytes out = Raw2yuvYcbcr(Raw2yuvDemosaic(w, redColumn, redRow));
        __global uchar *luma = yuv + yuvOffset + (size_t)(2 * by) * (size_t)yuvStride + 2 * bx0;
        __global uchar *chroma = yuv + yuvOffset + (size_t)yuvStride * (size_t)(height + by) + 2 * bx0;
        Raw2yuvStoreRun(out.luma[0], luma, bytes);
        Raw2yuvStoreRun(out.luma[1], luma + yuvStride, bytes);
        Raw2yuvStoreRun(out.chroma, chroma, bytes);
    }
}
