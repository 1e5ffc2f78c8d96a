// The real FFT of every level, written once. The generic level compiles it
// with VYNF_SIMD 0 (plain loops); each accelerated level compiles it inside an
// anonymous namespace under its own target with VYNF_SIMD 1 and the wrapper
// of VynfSimd.inl. Vector paths apply exactly the scalar formulas lane by
// lane, so all levels give bit-identical spectra. See VynfFftPlan for the
// method.

// ---- complex FFT on split arrays, bit-reversed input --------------------------

// One radix-4 butterfly on four consecutive points (the first two radix-2
// stages, whose twiddles are 1 and -i, so no multiplication).
#define VYNF_RADIX4(T, r0, r1, r2, r3, i0, i1, i2, i3)                                 \
    {                                                                                  \
        const T a0r = ADD(r0, r1), a0i = ADD(i0, i1);                                  \
        const T a1r = SUB(r0, r1), a1i = SUB(i0, i1);                                  \
        const T a2r = ADD(r2, r3), a2i = ADD(i2, i3);                                  \
        const T a3r = SUB(r2, r3), a3i = SUB(i2, i3);                                  \
        r0 = ADD(a0r, a2r);                                                            \
        i0 = ADD(a0i, a2i);                                                            \
        r2 = SUB(a0r, a2r);                                                            \
        i2 = SUB(a0i, a2i);                                                            \
        r1 = ADD(a1r, a3i);                                                            \
        i1 = SUB(a1i, a3r);                                                            \
        r3 = SUB(a1r, a3i);                                                            \
        i3 = ADD(a1i, a3r);                                                            \
    }

// One radix-2 butterfly with twiddle (wr, wi): t = v w, u' = u + t, v' = u - t.
#define VYNF_RADIX2(T, ur, ui, vr, vi, wr, wi)                                         \
    {                                                                                  \
        const T tr = SUB(MUL(vr, wr), MUL(vi, wi));                                    \
        const T ti = ADD(MUL(vr, wi), MUL(vi, wr));                                    \
        vr = SUB(ur, tr);                                                              \
        vi = SUB(ui, ti);                                                              \
        ur = ADD(ur, tr);                                                              \
        ui = ADD(ui, ti);                                                              \
    }

#define ADD(a, b) ((a) + (b))
#define SUB(a, b) ((a) - (b))
#define MUL(a, b) ((a) * (b))

VYNF_TARGET void Radix4PassScalar(float* re, float* im, int from, int m)
{
    for (int g = from; g < m; g += 4)
    {
        float r0 = re[g], r1 = re[g + 1], r2 = re[g + 2], r3 = re[g + 3];
        float i0 = im[g], i1 = im[g + 1], i2 = im[g + 2], i3 = im[g + 3];
        VYNF_RADIX4(float, r0, r1, r2, r3, i0, i1, i2, i3)
        re[g] = r0, re[g + 1] = r1, re[g + 2] = r2, re[g + 3] = r3;
        im[g] = i0, im[g + 1] = i1, im[g + 2] = i2, im[g + 3] = i3;
    }
}

[[maybe_unused]] VYNF_TARGET void Radix2StageScalar(float* re, float* im, int m, int h, const float* wc, const float* ws)
{
    for (int s = 0; s < m; s += 2 * h)
    {
        for (int k = 0; k < h; ++k)
        {
            float ur = re[s + k], ui = im[s + k], vr = re[s + k + h], vi = im[s + k + h];
            const float wr = wc[k], wi = ws[k];
            VYNF_RADIX2(float, ur, ui, vr, vi, wr, wi)
            re[s + k] = ur, im[s + k] = ui, re[s + k + h] = vr, im[s + k + h] = vi;
        }
    }
}

#undef ADD
#undef SUB
#undef MUL

#if VYNF_SIMD
#define ADD(a, b) Add(a, b)
#define SUB(a, b) Sub(a, b)
#define MUL(a, b) Mul(a, b)

// The bit-reversed gather, the radix-4 pass and the radix-2 stages h = 4 and
// h = 8 together, one 16-point transform at a time. Point t of the four
// groups of four is gathered straight into one vector (the gather can take
// any order), the radix-4 butterfly runs lane by lane, a 4x4 transpose
// restores natural order, and the two radix-2 stages follow in registers. A
// window, when given, multiplies the samples as they are gathered.
VYNF_TARGET void GatherRadix4Vector(const VynfFftPlan& p, const float* src, const float* window)
{
    const int* rev = p.bitrev;
    const F4 w4r = F4::Load(p.stageCos), w4i = F4::Load(p.stageSin);
    const F4 w8r0 = F4::Load(p.stageCos + 4), w8i0 = F4::Load(p.stageSin + 4);
    const F4 w8r1 = F4::Load(p.stageCos + 8), w8i1 = F4::Load(p.stageSin + 8);
    for (int g = 0; g < p.m; g += 16)
    {
        F4 r[4], i[4];
        for (int t = 0; t < 4; ++t)
        {
            const int a = 2 * rev[g + t], b = 2 * rev[g + 4 + t], c = 2 * rev[g + 8 + t], d = 2 * rev[g + 12 + t];
            F4 lo = LoadPairs(src + a, src + b);
            F4 hi = LoadPairs(src + c, src + d);
            if (window != nullptr)
            {
                lo = Mul(lo, LoadPairs(window + a, window + b));
                hi = Mul(hi, LoadPairs(window + c, window + d));
            }
            Deinterleave(lo, hi, r[t], i[t]);
        }
        VYNF_RADIX4(F4, r[0], r[1], r[2], r[3], i[0], i[1], i[2], i[3])
        Transpose4(r[0], r[1], r[2], r[3]);
        Transpose4(i[0], i[1], i[2], i[3]);
        // Vector t now holds points 4t ... 4t+3 of the sixteen, so the
        // radix-2 stages h = 4 and h = 8 run in registers as well.
        VYNF_RADIX2(F4, r[0], i[0], r[1], i[1], w4r, w4i)
        VYNF_RADIX2(F4, r[2], i[2], r[3], i[3], w4r, w4i)
        VYNF_RADIX2(F4, r[0], i[0], r[2], i[2], w8r0, w8i0)
        VYNF_RADIX2(F4, r[1], i[1], r[3], i[3], w8r1, w8i1)
        for (int t = 0; t < 4; ++t)
        {
            F4::Store(p.re + g + 4 * t, r[t]);
            F4::Store(p.im + g + 4 * t, i[t]);
        }
    }
}

template <class V>
VYNF_TARGET void Radix2StageVector(float* re, float* im, int m, int h, const float* wc, const float* ws)
{
    for (int s = 0; s < m; s += 2 * h)
    {
        float* ur_ = re + s;
        float* ui_ = im + s;
        float* vr_ = re + s + h;
        float* vi_ = im + s + h;
        for (int k = 0; k < h; k += V::W)
        {
            V ur = V::Load(ur_ + k), ui = V::Load(ui_ + k), vr = V::Load(vr_ + k), vi = V::Load(vi_ + k);
            const V wr = V::Load(wc + k), wi = V::Load(ws + k);
            VYNF_RADIX2(V, ur, ui, vr, vi, wr, wi)
            V::Store(ur_ + k, ur), V::Store(ui_ + k, ui), V::Store(vr_ + k, vr), V::Store(vi_ + k, vi);
        }
    }
}

// Two radix-2 stages (h and 2h) in one pass over the data: the same
// butterflies with the same twiddles as two separate stages, so the same
// results, with half the loads and stores.
template <class V>
VYNF_TARGET void Radix2PairVector(float* re, float* im, int m, int h, const float* stageCos, const float* stageSin)
{
    const float* wc1 = stageCos + (h - 4);
    const float* ws1 = stageSin + (h - 4);
    const float* wc2 = stageCos + (2 * h - 4);
    const float* ws2 = stageSin + (2 * h - 4);
    for (int s = 0; s < m; s += 4 * h)
    {
        float* r = re + s;
        float* i = im + s;
        for (int k = 0; k < h; k += V::W)
        {
            V ar = V::Load(r + k), ai = V::Load(i + k);
            V br = V::Load(r + k + h), bi = V::Load(i + k + h);
            V cr = V::Load(r + k + 2 * h), ci = V::Load(i + k + 2 * h);
            V dr = V::Load(r + k + 3 * h), di = V::Load(i + k + 3 * h);
            const V w1r = V::Load(wc1 + k), w1i = V::Load(ws1 + k);
            VYNF_RADIX2(V, ar, ai, br, bi, w1r, w1i)
            VYNF_RADIX2(V, cr, ci, dr, di, w1r, w1i)
            const V w2r = V::Load(wc2 + k), w2i = V::Load(ws2 + k);
            VYNF_RADIX2(V, ar, ai, cr, ci, w2r, w2i)
            const V w3r = V::Load(wc2 + k + h), w3i = V::Load(ws2 + k + h);
            VYNF_RADIX2(V, br, bi, dr, di, w3r, w3i)
            V::Store(r + k, ar), V::Store(i + k, ai);
            V::Store(r + k + h, br), V::Store(i + k + h, bi);
            V::Store(r + k + 2 * h, cr), V::Store(i + k + 2 * h, ci);
            V::Store(r + k + 3 * h, dr), V::Store(i + k + 3 * h, di);
        }
    }
}

#undef ADD
#undef SUB
#undef MUL
#endif

// z_j = x_2j + i x_2j+1 in bit-reversed order, window applied when given.
VYNF_TARGET void GatherScalar(const VynfFftPlan& p, const float* src, const float* window)
{
    const int* rev = p.bitrev;
    for (int j = 0; j < p.m; ++j)
    {
        const int r = 2 * rev[j];
        if (window != nullptr)
        {
            p.re[j] = src[r] * window[r];
            p.im[j] = src[r + 1] * window[r + 1];
        }
        else
        {
            p.re[j] = src[r];
            p.im[j] = src[r + 1];
        }
    }
}

#if VYNF_WITH_AVX
#define ADD(a, b) Add(a, b)
#define SUB(a, b) Sub(a, b)
#define MUL(a, b) Mul(a, b)

// The same 16-point blocks two at a time, one per 128-bit lane. Compiled
// once with and once without the window, so the gather loop holds no branch
// and the window multiplies whole 256-bit vectors (the same products).
template <bool kWindowed>
VYNF_TARGET void GatherRadix4TwoBlocks(const VynfFftPlan& p, const float* src, const float* window)
{
    const int* rev = p.bitrev;
    const F8 w4r = BothLanes(p.stageCos), w4i = BothLanes(p.stageSin);
    const F8 w8r0 = BothLanes(p.stageCos + 4), w8i0 = BothLanes(p.stageSin + 4);
    const F8 w8r1 = BothLanes(p.stageCos + 8), w8i1 = BothLanes(p.stageSin + 8);
    for (int g = 0; g < p.m; g += 32)
    {
        F8 r[4], i[4];
        for (int t = 0; t < 4; ++t)
        {
            // Points t, t+4, t+8, t+12 of the first block, then of the second.
            const int* q = rev + g + t;
            const int a0 = 2 * q[0], b0 = 2 * q[4], c0 = 2 * q[8], d0 = 2 * q[12];
            const int a1 = 2 * q[16], b1 = 2 * q[20], c1 = 2 * q[24], d1 = 2 * q[28];
            F8 lo = Combine(LoadPairs(src + a0, src + b0), LoadPairs(src + a1, src + b1));
            F8 hi = Combine(LoadPairs(src + c0, src + d0), LoadPairs(src + c1, src + d1));
            if constexpr (kWindowed)
            {
                lo = Mul(lo, Combine(LoadPairs(window + a0, window + b0), LoadPairs(window + a1, window + b1)));
                hi = Mul(hi, Combine(LoadPairs(window + c0, window + d0), LoadPairs(window + c1, window + d1)));
            }
            DeinterleaveLanes(lo, hi, r[t], i[t]);
        }
        VYNF_RADIX4(F8, r[0], r[1], r[2], r[3], i[0], i[1], i[2], i[3])
        Transpose4Lanes(r[0], r[1], r[2], r[3]);
        Transpose4Lanes(i[0], i[1], i[2], i[3]);
        VYNF_RADIX2(F8, r[0], i[0], r[1], i[1], w4r, w4i)
        VYNF_RADIX2(F8, r[2], i[2], r[3], i[3], w4r, w4i)
        VYNF_RADIX2(F8, r[0], i[0], r[2], i[2], w8r0, w8i0)
        VYNF_RADIX2(F8, r[1], i[1], r[3], i[3], w8r1, w8i1)
        for (int t = 0; t < 4; ++t)
        {
            F4::Store(p.re + g + 4 * t, Low(r[t]));
            F4::Store(p.im + g + 4 * t, Low(i[t]));
            F4::Store(p.re + g + 16 + 4 * t, High(r[t]));
            F4::Store(p.im + g + 16 + 4 * t, High(i[t]));
        }
    }
}
#undef ADD
#undef SUB
#undef MUL
#endif

// Gather plus the first stages; returns the half-span h of the first radix-2
// stage still to run.
VYNF_TARGET int FirstPass(const VynfFftPlan& p, const float* src, const float* window)
{
#if VYNF_WITH_AVX
    if (p.m >= 32)
    {
        if (window != nullptr)
            GatherRadix4TwoBlocks<true>(p, src, window);
        else
            GatherRadix4TwoBlocks<false>(p, src, nullptr);
        return 16;
    }
#endif
#if VYNF_SIMD
    if (p.m >= 16)
    {
        GatherRadix4Vector(p, src, window);
        return 16;
    }
#endif
    GatherScalar(p, src, window);
    if (p.m == 2)
    {
        const float ur = p.re[0], ui = p.im[0], vr = p.re[1], vi = p.im[1];
        p.re[0] = ur + vr, p.im[0] = ui + vi, p.re[1] = ur - vr, p.im[1] = ui - vi;
        return 2;
    }
    Radix4PassScalar(p.re, p.im, 0, p.m);
    return 4;
}

// The radix-2 stages from half-span first up to m/2.
VYNF_TARGET void LaterStages(const VynfFftPlan& p, int first)
{
    float* re = p.re;
    float* im = p.im;
    const int m = p.m;
    for (int h = first; h < m;)
    {
        const float* wc = p.stageCos + (h - 4);
        const float* ws = p.stageSin + (h - 4);
#if VYNF_SIMD
        if (h >= VW::W && 2 * h < m)
        {
            Radix2PairVector<VW>(re, im, m, h, p.stageCos, p.stageSin);
            h *= 4;
            continue;
        }
        if (h >= VW::W)
            Radix2StageVector<VW>(re, im, m, h, wc, ws);
        else
            Radix2StageVector<F4>(re, im, m, h, wc, ws);
#else
        Radix2StageScalar(re, im, m, h, wc, ws);
#endif
        h *= 2;
    }
}

// ---- real transform -----------------------------------------------------------

// X(k) = E + T, X(m-k) from the same pair, with E = (Z(k) + Z*(m-k)) / 2 and
// the odd part rotated by the twiddle e^(-2 pi i k / n) and -i/2.
#define VYNF_SPLIT_FWD(T, ar, ai, br, bi, c, s, half, xr, xi, yr, yi)                   \
    {                                                                                  \
        const T er = MUL(ADD(ar, br), half);                                           \
        const T ei = MUL(SUB(ai, bi), half);                                           \
        const T dr = SUB(ar, br);                                                      \
        const T di = ADD(ai, bi);                                                      \
        const T t1 = MUL(SUB(MUL(c, di), MUL(s, dr)), half);                           \
        const T t2 = MUL(ADD(MUL(c, dr), MUL(s, di)), half);                           \
        xr = ADD(er, t1);                                                              \
        xi = SUB(ei, t2);                                                              \
        yr = SUB(er, t1);                                                              \
        yi = SUB(NEG(ei), t2);                                                         \
    }

// The inverse step, scaled by 2 so that the complex inverse yields n x:
// Z2(k) = (X(k) + X*(m-k)) + i (X(k) - X*(m-k)) e^(+2 pi i k / n).
#define VYNF_SPLIT_INV(T, ar, ai, br, bi, c, s, xr, xi, yr, yi)                         \
    {                                                                                  \
        const T sr = ADD(ar, br);                                                      \
        const T si = SUB(ai, bi);                                                      \
        const T dr = SUB(ar, br);                                                      \
        const T di = ADD(ai, bi);                                                      \
        const T u1 = ADD(MUL(c, di), MUL(s, dr));                                      \
        const T u2 = SUB(MUL(c, dr), MUL(s, di));                                      \
        xr = SUB(sr, u1);                                                              \
        xi = ADD(si, u2);                                                              \
        yr = ADD(sr, u1);                                                              \
        yi = ADD(NEG(si), u2);                                                         \
    }

#define ADD(a, b) ((a) + (b))
#define SUB(a, b) ((a) - (b))
#define MUL(a, b) ((a) * (b))
#define NEG(a) (-(a))

VYNF_TARGET void SplitForwardScalar(const VynfFftPlan& p, float* dst, int from)
{
    const int m = p.m;
    const float* re = p.re;
    const float* im = p.im;
    for (int k = from; k <= m / 2; ++k)
    {
        const float ar = re[k], ai = im[k], br = re[m - k], bi = im[m - k];
        const float c = p.splitCos[k], s = p.splitSin[k];
        float xr, xi, yr, yi;
        VYNF_SPLIT_FWD(float, ar, ai, br, bi, c, s, 0.5f, xr, xi, yr, yi)
        // The middle bin pairs with itself; only its own formula counts.
        if (k != m - k)
        {
            dst[2 * (m - k)] = yr;
            dst[2 * (m - k) + 1] = yi;
        }
        dst[2 * k] = xr;
        dst[2 * k + 1] = xi;
    }
}

VYNF_TARGET void SplitInverseScalar(const VynfFftPlan& p, const float* spectrum, int from)
{
    const int m = p.m;
    for (int k = from; k <= m / 2; ++k)
    {
        const float ar = spectrum[2 * k], ai = spectrum[2 * k + 1];
        const float br = spectrum[2 * (m - k)], bi = spectrum[2 * (m - k) + 1];
        const float c = p.splitCos[k], s = p.splitSin[k];
        float xr, xi, yr, yi;
        VYNF_SPLIT_INV(float, ar, ai, br, bi, c, s, xr, xi, yr, yi)
        // Stored conjugated: the complex inverse runs as a forward transform.
        if (k != m - k)
        {
            p.pairs[2 * (m - k)] = yr;
            p.pairs[2 * (m - k) + 1] = -yi;
        }
        p.pairs[2 * k] = xr;
        p.pairs[2 * k + 1] = -xi;
    }
}

#undef ADD
#undef SUB
#undef MUL
#undef NEG

#if VYNF_SIMD
#define ADD(a, b) Add(a, b)
#define SUB(a, b) Sub(a, b)
#define MUL(a, b) Mul(a, b)
#define NEG(a) Neg(a)

// Bins k ... k+W-1 together with their mirrors m-k-W+1 ... m-k (loaded and
// stored reversed); the rest, and the middle bin, go through the scalar step.
VYNF_TARGET void SplitForward(const VynfFftPlan& p, float* dst)
{
    const int m = p.m;
    const VW half = VW::Set1(0.5f);
    int k = 1;
    for (; k + VW::W <= m / 2; k += VW::W)
    {
        const int mk = m - k - VW::W + 1;
        const VW ar = VW::Load(p.re + k), ai = VW::Load(p.im + k);
        const VW br = Reverse(VW::Load(p.re + mk)), bi = Reverse(VW::Load(p.im + mk));
        const VW c = VW::Load(p.splitCos + k), s = VW::Load(p.splitSin + k);
        VW xr, xi, yr, yi;
        VYNF_SPLIT_FWD(VW, ar, ai, br, bi, c, s, half, xr, xi, yr, yi)
        VW lo, hi;
        Interleave(xr, xi, lo, hi);
        VW::Store(dst + 2 * k, lo);
        VW::Store(dst + 2 * k + VW::W, hi);
        Interleave(Reverse(yr), Reverse(yi), lo, hi);
        VW::Store(dst + 2 * mk, lo);
        VW::Store(dst + 2 * mk + VW::W, hi);
    }
    SplitForwardScalar(p, dst, k);
}

VYNF_TARGET void SplitInverse(const VynfFftPlan& p, const float* spectrum)
{
    const int m = p.m;
    int k = 1;
    for (; k + VW::W <= m / 2; k += VW::W)
    {
        const int mk = m - k - VW::W + 1;
        VW ar, ai, br, bi;
        Deinterleave(VW::Load(spectrum + 2 * k), VW::Load(spectrum + 2 * k + VW::W), ar, ai);
        Deinterleave(VW::Load(spectrum + 2 * mk), VW::Load(spectrum + 2 * mk + VW::W), br, bi);
        br = Reverse(br);
        bi = Reverse(bi);
        const VW c = VW::Load(p.splitCos + k), s = VW::Load(p.splitSin + k);
        VW xr, xi, yr, yi;
        VYNF_SPLIT_INV(VW, ar, ai, br, bi, c, s, xr, xi, yr, yi)
        VW lo, hi;
        Interleave(xr, Neg(xi), lo, hi);
        VW::Store(p.pairs + 2 * k, lo);
        VW::Store(p.pairs + 2 * k + VW::W, hi);
        Interleave(Reverse(yr), Neg(Reverse(yi)), lo, hi);
        VW::Store(p.pairs + 2 * mk, lo);
        VW::Store(p.pairs + 2 * mk + VW::W, hi);
    }
    SplitInverseScalar(p, spectrum, k);
}

// x_2j = Re z_j, x_2j+1 = -Im z_j (undoing the conjugation), count floats.
VYNF_TARGET void ScatterInverse(const VynfFftPlan& p, float* dst, int count)
{
    int j = 0;
    for (; 2 * (j + VW::W) <= count; j += VW::W)
    {
        VW lo, hi;
        Interleave(VW::Load(p.re + j), Neg(VW::Load(p.im + j)), lo, hi);
        VW::Store(dst + 2 * j, lo);
        VW::Store(dst + 2 * j + VW::W, hi);
    }
    for (; 2 * j < count; ++j)
    {
        dst[2 * j] = p.re[j];
        dst[2 * j + 1] = -p.im[j];
    }
}

#undef ADD
#undef SUB
#undef MUL
#undef NEG
#else
VYNF_TARGET void SplitForward(const VynfFftPlan& p, float* dst)
{
    SplitForwardScalar(p, dst, 1);
}

VYNF_TARGET void SplitInverse(const VynfFftPlan& p, const float* spectrum)
{
    SplitInverseScalar(p, spectrum, 1);
}

VYNF_TARGET void ScatterInverse(const VynfFftPlan& p, float* dst, int count)
{
    for (int j = 0; 2 * j < count; ++j)
    {
        dst[2 * j] = p.re[j];
        dst[2 * j + 1] = -p.im[j];
    }
}
#endif

// Packed spectrum of blockLength samples (zero-padded to p.n, windowed when
// window is set) into dst; src may equal dst.
VYNF_TARGET void RealForward(const VynfFftPlan& p, float* dst, const float* src, const float* window, int blockLength)
{
    int first = 0;
    if (blockLength == p.n)
        first = FirstPass(p, src, window);
    else
    {
        for (int i = 0; i < blockLength; ++i)
            p.pairs[i] = window != nullptr ? src[i] * window[i] : src[i];
        for (int i = blockLength; i < p.n; ++i)
            p.pairs[i] = 0.0f;
        first = FirstPass(p, p.pairs, nullptr);
    }
    LaterStages(p, first);
    const float z0r = p.re[0], z0i = p.im[0];
    SplitForward(p, dst);
    dst[0] = z0r + z0i;
    dst[1] = z0r - z0i;
}

// The first count samples of n x from a packed spectrum, which stays unchanged
// unless it is dst.
VYNF_TARGET void RealInverse(const VynfFftPlan& p, float* dst, const float* spectrum, int count)
{
    const float x0 = spectrum[0], xm = spectrum[1];
    SplitInverse(p, spectrum);
    p.pairs[0] = x0 + xm;
    p.pairs[1] = -(x0 - xm);
    LaterStages(p, FirstPass(p, p.pairs, nullptr));
    ScatterInverse(p, dst, count);
}

#undef VYNF_RADIX4
#undef VYNF_RADIX2
#undef VYNF_SPLIT_FWD
#undef VYNF_SPLIT_INV
