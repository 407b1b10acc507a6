// The CPU raw2x object's conversion of one quad row, written once over a
// lane type `Lanes` (cpu_raw2x_lanes.h) and included by cpu_raw2x.cpp once
// per lane type, inside a namespace of its own (and, for an instruction set
// the build does not assume, inside a region compiled for it). Deliberately
// without include guard and without includes of its own.
//
// The same steps as the OpenCL kernel, in the same order: the window's
// rows hold the normalised, balanced mosaic split into even and odd columns;
// lane i of a vector is quad bx + i; the gradient-corrected filters; the
// transfer curve as one square root and a degree-6 polynomial; studio-range
// BT.601 luma per pixel and chroma from each quad's mean R', G', B'.

using V = Lanes::V;

// Six taps of a window row for the quads from bx on: lane i of tap k is
// column 2 (bx + i) - 2 + k.
struct Taps {
    V tap[6];
};

inline Taps LoadTaps(const BalancedRow &row, int bx)
{
    Taps t;
    for (int k = 0; k < 3; ++k) {
        t.tap[2 * k] = Lanes::Load(row.even + bx + k);
        t.tap[2 * k + 1] = Lanes::Load(row.odd + bx + k);
    }
    return t;
}

struct Neighbours {
    V centre, horiz1, vert1, horiz2, vert2, diag;
};

// Sums of the neighbours dx columns and dy rows away from the site at tap px
// of window row py; pairs[k] is the sum of tap k of the rows just above and
// below it, which the quad's two sites of that row share.
inline Neighbours Gather(const Taps w[6], int py, int px, const V pairs[6])
{
#define ORVEX_P(dx, dy) w[py + (dy)].tap[px + (dx)]
    Neighbours n;
    n.centre = ORVEX_P(0, 0);
    n.horiz1 = Lanes::Add(ORVEX_P(-1, 0), ORVEX_P(1, 0));
    n.vert1 = pairs[px];
    n.horiz2 = Lanes::Add(ORVEX_P(-2, 0), ORVEX_P(2, 0));
    n.vert2 = Lanes::Add(ORVEX_P(0, -2), ORVEX_P(0, 2));
    n.diag = Lanes::Add(pairs[px - 1], pairs[px + 1]);
#undef ORVEX_P
    return n;
}

inline V Weighted(float w, V v, V sum)
{
    return Lanes::MulAdd(Lanes::Splat(w), v, sum);
}

inline V NotNegative(V v)
{
    return Lanes::Max(v, Lanes::Splat(0.0f));
}

// At a red or blue site: green from the cross, the opposite colour from the
// diagonals (weights in eighths, folded into the constants); clamped at 0,
// as the samples are.
inline void AtRedOrBlue(const Neighbours &n, V *green, V *opposite)
{
    const V cross2 = Lanes::Add(n.horiz2, n.vert2);
    *green = NotNegative(Weighted(
        -0.125f, cross2, Weighted(0.25f, Lanes::Add(n.horiz1, n.vert1), Lanes::Mul(Lanes::Splat(0.5f), n.centre))));
    *opposite =
        NotNegative(Weighted(-0.1875f, cross2, Weighted(0.25f, n.diag, Lanes::Mul(Lanes::Splat(0.75f), n.centre))));
}

// At a green site: the colour of its row from the horizontal neighbours,
// that of its column from the vertical ones; clamped at 0.
inline void AtGreen(const Neighbours &n, V *rowColour, V *columnColour)
{
    const V base = Weighted(-0.125f, n.diag, Lanes::Mul(Lanes::Splat(0.625f), n.centre));
    *rowColour = NotNegative(Weighted(0.0625f, n.vert2, Weighted(-0.125f, n.horiz2, Weighted(0.5f, n.horiz1, base))));
    *columnColour = NotNegative(Weighted(0.0625f, n.horiz2, Weighted(-0.125f, n.vert2, Weighted(0.5f, n.vert1, base))));
}

// 4.5 L below 0.018; 1.099 L^0.45 - 0.099 above, as a polynomial of
// s = L^0.5 within 1.4e-5 of the curve; L >= 0.
inline V Encode(V l)
{
    constexpr float kCoefficients[7] = {-8.968730271e-02f, 1.357441783e+00f, -7.609230876e-01f, 1.205142260e+00f,
                                        -1.288011551e+00f, 7.673100233e-01f, -1.912853718e-01f};
    l = Lanes::Min(l, Lanes::Splat(1.0f));
    const V s = Lanes::Sqrt(Lanes::Max(l, Lanes::Splat(0.018f)));
    V curve = Lanes::Splat(kCoefficients[6]);
    for (int k = 5; k >= 0; --k) {
        curve = Lanes::MulAdd(curve, s, Lanes::Splat(kCoefficients[k]));
    }
    return Lanes::IfLess(l, 0.018f, Lanes::Mul(Lanes::Splat(4.5f), l), curve);
}

// 16 + 219 (0.299 R' + 0.587 G' + 0.114 B') plus one half, to be truncated.
inline V Luma(V r, V g, V b)
{
    return Weighted(24.966f, b, Weighted(128.553f, g, Weighted(65.481f, r, Lanes::Splat(16.5f))));
}

// The quads' samples, one int per lane: luma of the four sites (top left,
// top right, bottom left, bottom right), then Cb and Cr.
struct QuadSamples {
    int32_t luma[4][Lanes::kCount];
    int32_t cb[Lanes::kCount];
    int32_t cr[Lanes::kCount];
};

// Quads bx .. bx + Lanes::kCount - 1 of the quad row whose window is `rows`
// (mosaic rows 2 by - 2 .. 2 by + 3); the red sample at (redColumn, redRow)
// of each quad.
inline void ConvertQuads(const BalancedRow rows[6], int bx, int redColumn, int redRow, QuadSamples *out)
{
    Taps w[6];
    for (int r = 0; r < 6; ++r) {
        w[r] = LoadTaps(rows[r], bx);
    }
    // Vertical pairs around the top row (rows 1 and 3) and the bottom one
    // (rows 2 and 4), for taps 1 to 4.
    V pairs[2][6];
    for (int dy = 0; dy < 2; ++dy) {
        for (int k = 1; k < 5; ++k) {
            pairs[dy][k] = Lanes::Add(w[1 + dy].tap[k], w[3 + dy].tap[k]);
        }
    }
    V er[4], eg[4], eb[4];
    for (int k = 0; k < 4; ++k) {
        const bool redY = (k >> 1) == redRow;
        const bool redX = (k & 1) == redColumn;
        const Neighbours n = Gather(w, 2 + (k >> 1), 2 + (k & 1), pairs[k >> 1]);
        V a, b, r, g, bl;
        if (redY == redX) {
            AtRedOrBlue(n, &a, &b);
            g = a;
            r = redY ? n.centre : b;
            bl = redY ? b : n.centre;
        } else {
            AtGreen(n, &a, &b);
            g = n.centre;
            r = redY ? a : b;
            bl = redY ? b : a;
        }
        er[k] = Encode(r);
        eg[k] = Encode(g);
        eb[k] = Encode(bl);
        Lanes::Truncate(Luma(er[k], eg[k], eb[k]), out->luma[k]);
    }
    // Chroma of the mean R', G', B', its quarter folded into the constants.
    const V sr = Lanes::Add(Lanes::Add(er[0], er[1]), Lanes::Add(er[2], er[3]));
    const V sg = Lanes::Add(Lanes::Add(eg[0], eg[1]), Lanes::Add(eg[2], eg[3]));
    const V sb = Lanes::Add(Lanes::Add(eb[0], eb[1]), Lanes::Add(eb[2], eb[3]));
    const V y4 = Weighted(0.114f, sb, Weighted(0.587f, sg, Lanes::Mul(Lanes::Splat(0.299f), sr)));
    Lanes::Truncate(Weighted(56.0f / 1.772f, Lanes::Sub(sb, y4), Lanes::Splat(128.5f)), out->cb);
    Lanes::Truncate(Weighted(56.0f / 1.402f, Lanes::Sub(sr, y4), Lanes::Splat(128.5f)), out->cr);
}

// One quad row: `quads` quads into both luma rows and the chroma row. The
// rows' arrays hold Lanes::kCount - 1 readable floats past their last quad.
inline void ConvertQuadRow(const BalancedRow rows[6], int quads, int redColumn, int redRow, uint8_t *lumaTop,
                           uint8_t *lumaBottom, uint8_t *chroma)
{
    QuadSamples s;
    for (int bx = 0; bx < quads; bx += Lanes::kCount) {
        ConvertQuads(rows, bx, redColumn, redRow, &s);
        const int n = std::min(Lanes::kCount, quads - bx);
        for (int i = 0; i < n; ++i) {
            const size_t x = 2 * static_cast<size_t>(bx + i);
            lumaTop[x] = static_cast<uint8_t>(s.luma[0][i]);
            lumaTop[x + 1] = static_cast<uint8_t>(s.luma[1][i]);
            lumaBottom[x] = static_cast<uint8_t>(s.luma[2][i]);
            lumaBottom[x + 1] = static_cast<uint8_t>(s.luma[3][i]);
            chroma[x] = static_cast<uint8_t>(s.cb[i]);
            chroma[x + 1] = static_cast<uint8_t>(s.cr[i]);
        }
    }
}
