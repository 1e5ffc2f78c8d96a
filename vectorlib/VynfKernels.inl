// The vector slots of the accelerated levels, written once over the wrapper
// of VynfSimd.inl and compiled by each level's translation unit under its own
// target. VW is the level's widest vector. Each kernel runs whole vectors and
// then the remainder one by one with the same formula as the generic level,
// so every element gets the same operations, in the same order, at every
// level. A null pointer or a count below 1 writes nothing.

#define VYNF_BINARY_I(Name, VEXPR, SEXPR)                                                  \
    VYNF_TARGET void Name(float* srcDst, const float* src, int n)                         \
    {                                                                                      \
        if (srcDst == nullptr || src == nullptr || n < 1)                                  \
            return;                                                                        \
        int i = 0;                                                                         \
        for (; i + VW::W <= n; i += VW::W)                                                 \
        {                                                                                  \
            const VW a = VW::Load(srcDst + i);                                             \
            const VW b = VW::Load(src + i);                                                \
            VW::Store(srcDst + i, VEXPR);                                                  \
        }                                                                                  \
        for (; i < n; ++i)                                                                 \
        {                                                                                  \
            const float a = srcDst[i];                                                     \
            const float b = src[i];                                                        \
            srcDst[i] = SEXPR;                                                             \
        }                                                                                  \
    }

#define VYNF_UNARY_I(Name, VEXPR, SEXPR)                                                   \
    VYNF_TARGET void Name(float* srcDst, int n)                                           \
    {                                                                                      \
        if (srcDst == nullptr || n < 1)                                                    \
            return;                                                                        \
        int i = 0;                                                                         \
        for (; i + VW::W <= n; i += VW::W)                                                 \
        {                                                                                  \
            const VW a = VW::Load(srcDst + i);                                             \
            VW::Store(srcDst + i, VEXPR);                                                  \
        }                                                                                  \
        for (; i < n; ++i)                                                                 \
        {                                                                                  \
            const float a = srcDst[i];                                                     \
            srcDst[i] = SEXPR;                                                             \
        }                                                                                  \
    }

#define VYNF_SCALAR_I(Name, VEXPR, SEXPR)                                                  \
    VYNF_TARGET void Name(float* srcDst, float value, int n)                              \
    {                                                                                      \
        if (srcDst == nullptr || n < 1)                                                    \
            return;                                                                        \
        const VW c = VW::Set1(value);                                                      \
        int i = 0;                                                                         \
        for (; i + VW::W <= n; i += VW::W)                                                 \
        {                                                                                  \
            const VW a = VW::Load(srcDst + i);                                             \
            VW::Store(srcDst + i, VEXPR);                                                  \
        }                                                                                  \
        for (; i < n; ++i)                                                                 \
        {                                                                                  \
            const float a = srcDst[i];                                                     \
            srcDst[i] = SEXPR;                                                             \
        }                                                                                  \
    }

#define VYNF_THRESHOLD_I(Name, VOP, CMP)                                                   \
    VYNF_TARGET void Name(float* srcDst, float level, float value, int n)                 \
    {                                                                                      \
        if (srcDst == nullptr || n < 1)                                                    \
            return;                                                                        \
        const VW l = VW::Set1(level);                                                      \
        const VW v = VW::Set1(value);                                                      \
        int i = 0;                                                                         \
        for (; i + VW::W <= n; i += VW::W)                                                 \
            VW::Store(srcDst + i, VOP(VW::Load(srcDst + i), l, v));                         \
        for (; i < n; ++i)                                                                 \
            if (srcDst[i] CMP level)                                                       \
                srcDst[i] = value;                                                         \
    }

VYNF_BINARY_I(Sub_I, Sub(a, b), a - b)
VYNF_BINARY_I(Add_I, Add(a, b), a + b)
VYNF_BINARY_I(Mul_I, Mul(a, b), a * b)
VYNF_BINARY_I(Div_I, Div(a, b), a / b)
// Keeps srcDst unless src is not smaller: max(srcDst, src) picks src for NaN
// and for equal values (+-0), as the generic rule does.
VYNF_BINARY_I(MaxEvery_I, Max(a, b), (b < a) ? a : b)
VYNF_UNARY_I(Sqrt_I, Sqrt(a), std::sqrt(a))
VYNF_UNARY_I(Abs_I, Abs(a), std::fabs(a))
VYNF_SCALAR_I(MulC_I, Mul(a, c), a * value)
VYNF_SCALAR_I(AddC_I, Add(a, c), a + value)
VYNF_THRESHOLD_I(ThresholdLt_I, ReplaceLt, <)
VYNF_THRESHOLD_I(ThresholdGt_I, ReplaceGt, >)

VYNF_TARGET void Zero(float* dst, int n)
{
    if (dst == nullptr || n < 1)
        return;
    const VW z = VW::Set1(0.0f);
    int i = 0;
    for (; i + VW::W <= n; i += VW::W)
        VW::Store(dst + i, z);
    for (; i < n; ++i)
        dst[i] = 0.0f;
}

// srcDst += a * b: the product is rounded before the sum, never fused.
VYNF_TARGET void AddProduct(float* srcDst, const float* a, const float* b, int n)
{
    if (srcDst == nullptr || a == nullptr || b == nullptr || n < 1)
        return;
    int i = 0;
    for (; i + VW::W <= n; i += VW::W)
        VW::Store(srcDst + i, Add(VW::Load(srcDst + i), Mul(VW::Load(a + i), VW::Load(b + i))));
    for (; i < n; ++i)
    {
        const float p = a[i] * b[i];
        srcDst[i] = srcDst[i] + p;
    }
}

// Elements 0 and 1 (R0 and R(N/2)) multiply as reals, the pairs after them as
// complex numbers.
VYNF_TARGET void MulPerm_I(float* srcDst, const float* src, int numPairs)
{
    if (srcDst == nullptr || src == nullptr || numPairs < 1)
        return;
    srcDst[0] *= src[0];
    srcDst[1] *= src[1];
    int k = 1;
    for (; k + VW::W <= numPairs; k += VW::W)
    {
        VW a, b, c, d;
        Deinterleave(VW::Load(srcDst + 2 * k), VW::Load(srcDst + 2 * k + VW::W), a, b);
        Deinterleave(VW::Load(src + 2 * k), VW::Load(src + 2 * k + VW::W), c, d);
        VW lo, hi;
        Interleave(Sub(Mul(a, c), Mul(b, d)), Add(Mul(b, c), Mul(a, d)), lo, hi);
        VW::Store(srcDst + 2 * k, lo);
        VW::Store(srcDst + 2 * k + VW::W, hi);
    }
    for (; k < numPairs; ++k)
    {
        const float a = srcDst[2 * k], b = srcDst[2 * k + 1];
        const float c = src[2 * k], d = src[2 * k + 1];
        srcDst[2 * k] = a * c - b * d;
        srcDst[2 * k + 1] = b * c + a * d;
    }
}

// dst[0] = |R0|, dst[k] = sqrt(re^2 + im^2); the Nyquist value is dropped.
// The input is only read; dst may equal perm, since each block is loaded
// before it is stored and dst[k] never lies ahead of perm[2k].
VYNF_TARGET void MagnitudePerm(float* dst, const float* perm, int numPairs)
{
    if (dst == nullptr || perm == nullptr || numPairs < 1)
        return;
    dst[0] = std::fabs(perm[0]);
    int k = 1;
    for (; k + VW::W <= numPairs; k += VW::W)
    {
        VW re, im;
        Deinterleave(VW::Load(perm + 2 * k), VW::Load(perm + 2 * k + VW::W), re, im);
        VW::Store(dst + k, Sqrt(Add(Mul(re, re), Mul(im, im))));
    }
    for (; k < numPairs; ++k)
    {
        const float re = perm[2 * k], im = perm[2 * k + 1];
        const float sum = re * re + im * im;
        dst[k] = std::sqrt(sum);
    }
}

// The phase of every pair with atan2, so (0, im < 0) gives -pi/2 here.
VYNF_TARGET void PhasePerm(float* dst, const float* perm, int numPairs)
{
    if (dst == nullptr || perm == nullptr || numPairs < 1)
        return;
    dst[0] = kVynfPi;
    for (int k = 1; k < numPairs; ++k)
        dst[k] = std::atan2(perm[2 * k + 1], perm[2 * k]);
}

// The first of several equal maxima; a NaN is never taken.
VYNF_TARGET void MaxIndex(const float* src, float* max, int* index, int n)
{
    if (max == nullptr || index == nullptr)
        return;
    if (src == nullptr || n < 1)
    {
        *max = 0.0f;
        *index = 0;
        return;
    }
    float best = -std::numeric_limits<float>::infinity();
    int at = 0;
    for (int i = 0; i < n; ++i)
    {
        if (src[i] > best)
        {
            best = src[i];
            at = i;
        }
    }
    *max = best;
    *index = at;
}

VYNF_TARGET float* Alloc(int n)
{
    return vynfgen::AllocFloats(n, kLevelAlignmentBytes);
}
