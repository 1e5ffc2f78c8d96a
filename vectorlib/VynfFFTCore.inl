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

// Four groups at a time: a 4x4 transpose puts point j of every group in one
// vector, the butterfly runs lane by lane, and a second transpose restores
// the order.
VYNF_TARGET void Radix4PassVector(float* re, float* im, int m)
{
    int g = 0;
    for (; g + 16 <= m; g += 16)
    {
        F4 r0 = F4::Load(re + g), r1 = F4::Load(re + g + 4), r2 = F4::Load(re + g + 8), r3 = F4::Load(re + g + 12);
        F4 i0 = F4::Load(im + g), i1 = F4::Load(im + g + 4), i2 = F4::Load(im + g + 8), i3 = F4::Load(im + g + 12);
        Transpose4(r0, r1, r2, r3);
        Transpose4(i0, i1, i2, i3);
        VYNF_RADIX4(F4, r0, r1, r2, r3, i0, i1, i2, i3)
        Transpose4(r0, r1, r2, r3);
        Transpose4(i0, i1, i2, i3);
        F4::Store(re + g, r0), F4::Store(re + g + 4, r1), F4::Store(re + g + 8, r2), F4::Store(re + g + 12, r3);
        F4::Store(im + g, i0), F4::Store(im + g + 4, i1), F4::Store(im + g + 8, i2), F4::Store(im + g + 12, i3);
    }
    Radix4PassScalar(re, im, g, m);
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
#undef ADD
#undef SUB
#undef MUL
#endif

VYNF_TARGET void ComplexFft(float* re, float* im, int m, const float* stageCos, const float* stageSin)
{
    if (m == 2)
    {
        float ur = re[0], ui = im[0], vr = re[1], vi = im[1];
        re[0] = ur + vr, im[0] = ui + vi, re[1] = ur - vr, im[1] = ui - vi;
        return;
    }
#if VYNF_SIMD
    Radix4PassVector(re, im, m);
#else
    Radix4PassScalar(re, im, 0, m);
#endif
    for (int h = 4; h < m; h *= 2)
    {
        const float* wc = stageCos + (h - 4);
        const float* ws = stageSin + (h - 4);
#if VYNF_SIMD
        if (h >= VW::W)
            Radix2StageVector<VW>(re, im, m, h, wc, ws);
        else
            Radix2StageVector<F4>(re, im, m, h, wc, ws);
#else
        Radix2StageScalar(re, im, m, h, wc, ws);
#endif
    }
}

// ---- real transform -----------------------------------------------------------

// z_j = x_2j + i x_2j+1 in bit-reversed order. Samples at or beyond
// blockLength are the zero padding; a window multiplies the samples first.
VYNF_TARGET void GatherForward(const VynfFftPlan& p, const float* src, const float* window, int blockLength)
{
    const int* rev = p.bitrev;
    float* re = p.re;
    float* im = p.im;
    if (blockLength == p.n && window == nullptr)
    {
        for (int j = 0; j < p.m; ++j)
        {
            const int r = 2 * rev[j];
            re[j] = src[r];
            im[j] = src[r + 1];
        }
    }
    else if (blockLength == p.n)
    {
        for (int j = 0; j < p.m; ++j)
        {
            const int r = 2 * rev[j];
            re[j] = src[r] * window[r];
            im[j] = src[r + 1] * window[r + 1];
        }
    }
    else
    {
        for (int j = 0; j < p.m; ++j)
        {
            const int r = 2 * rev[j];
            // blockLength is even, so a pair is either inside or padding.
            if (r < blockLength)
            {
                re[j] = window != nullptr ? src[r] * window[r] : src[r];
                im[j] = window != nullptr ? src[r + 1] * window[r + 1] : src[r + 1];
            }
            else
            {
                re[j] = 0.0f;
                im[j] = 0.0f;
            }
        }
    }
}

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

VYNF_TARGET void SplitInverseScalar(const VynfFftPlan& p, const float* spec, int from)
{
    const int m = p.m;
    for (int k = from; k <= m / 2; ++k)
    {
        const float ar = spec[2 * k], ai = spec[2 * k + 1];
        const float br = spec[2 * (m - k)], bi = spec[2 * (m - k) + 1];
        const float c = p.splitCos[k], s = p.splitSin[k];
        float xr, xi, yr, yi;
        VYNF_SPLIT_INV(float, ar, ai, br, bi, c, s, xr, xi, yr, yi)
        // Stored conjugated: the complex inverse runs as a forward transform.
        if (k != m - k)
        {
            p.re2[m - k] = yr;
            p.im2[m - k] = -yi;
        }
        p.re2[k] = xr;
        p.im2[k] = -xi;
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

VYNF_TARGET void SplitInverse(const VynfFftPlan& p, const float* spec)
{
    const int m = p.m;
    int k = 1;
    for (; k + VW::W <= m / 2; k += VW::W)
    {
        const int mk = m - k - VW::W + 1;
        VW ar, ai, br, bi;
        Deinterleave(VW::Load(spec + 2 * k), VW::Load(spec + 2 * k + VW::W), ar, ai);
        Deinterleave(VW::Load(spec + 2 * mk), VW::Load(spec + 2 * mk + VW::W), br, bi);
        br = Reverse(br);
        bi = Reverse(bi);
        const VW c = VW::Load(p.splitCos + k), s = VW::Load(p.splitSin + k);
        VW xr, xi, yr, yi;
        VYNF_SPLIT_INV(VW, ar, ai, br, bi, c, s, xr, xi, yr, yi)
        VW::Store(p.re2 + k, xr);
        VW::Store(p.im2 + k, Neg(xi));
        VW::Store(p.re2 + mk, Reverse(yr));
        VW::Store(p.im2 + mk, Neg(Reverse(yi)));
    }
    SplitInverseScalar(p, spec, k);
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

VYNF_TARGET void SplitInverse(const VynfFftPlan& p, const float* spec)
{
    SplitInverseScalar(p, spec, 1);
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
    GatherForward(p, src, window, blockLength);
    ComplexFft(p.re, p.im, p.m, p.stageCos, p.stageSin);
    const float z0r = p.re[0], z0i = p.im[0];
    SplitForward(p, dst);
    dst[0] = z0r + z0i;
    dst[1] = z0r - z0i;
}

// The first count samples of n x from a packed spectrum, which stays unchanged
// unless it is dst.
VYNF_TARGET void RealInverse(const VynfFftPlan& p, float* dst, const float* spec, int count)
{
    const float x0 = spec[0], xm = spec[1];
    SplitInverse(p, spec);
    p.re2[0] = x0 + xm;
    p.im2[0] = -(x0 - xm);
    const int* rev = p.bitrev;
    for (int j = 0; j < p.m; ++j)
    {
        p.re[j] = p.re2[rev[j]];
        p.im[j] = p.im2[rev[j]];
    }
    ComplexFft(p.re, p.im, p.m, p.stageCos, p.stageSin);
    ScatterInverse(p, dst, count);
}

#undef VYNF_RADIX4
#undef VYNF_RADIX2
#undef VYNF_SPLIT_FWD
#undef VYNF_SPLIT_INV
