// The small vector wrapper under the kernels of the accelerated levels.
// Included inside an anonymous namespace of each level's translation unit,
// after <immintrin.h>, with VYNF_TARGET naming that level's instruction set
// and VYNF_WITH_AVX saying whether 256-bit vectors exist. Everything here has
// internal linkage, so no level's code can stand in for another's.
//
// Loads and stores are unaligned throughout: callers pass pointers offset into
// arrays and blocks aligned to 4 bytes only.

#define VYNF_INLINE VYNF_TARGET inline __attribute__((always_inline))

// ---- 128 bits: four floats --------------------------------------------------
struct F4
{
    static constexpr int W = 4;
    __m128 v;

    VYNF_INLINE static F4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
    VYNF_INLINE static void Store(float* p, F4 a) { _mm_storeu_ps(p, a.v); }
    VYNF_INLINE static F4 Set1(float x) { return {_mm_set1_ps(x)}; }
    VYNF_INLINE static F4 SignMask() { return {_mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)))}; }
};

VYNF_INLINE F4 Add(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
VYNF_INLINE F4 Sub(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
VYNF_INLINE F4 Mul(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
VYNF_INLINE F4 Div(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
VYNF_INLINE F4 Sqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
// a > b ? a : b, lane by lane (b when either is NaN).
VYNF_INLINE F4 Max(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
VYNF_INLINE F4 Abs(F4 a) { return {_mm_andnot_ps(F4::SignMask().v, a.v)}; }
VYNF_INLINE F4 Neg(F4 a) { return {_mm_xor_ps(F4::SignMask().v, a.v)}; }
// Lanes where a < b (or a > b) take value, the others keep a.
VYNF_INLINE F4 ReplaceLt(F4 a, F4 b, F4 value)
{
    const __m128 m = _mm_cmplt_ps(a.v, b.v);
    return {_mm_or_ps(_mm_and_ps(m, value.v), _mm_andnot_ps(m, a.v))};
}
VYNF_INLINE F4 ReplaceGt(F4 a, F4 b, F4 value)
{
    const __m128 m = _mm_cmpgt_ps(a.v, b.v);
    return {_mm_or_ps(_mm_and_ps(m, value.v), _mm_andnot_ps(m, a.v))};
}
VYNF_INLINE F4 Reverse(F4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))}; }
// (r0 i0 r1 i1) (r2 i2 r3 i3) -> re (r0 r1 r2 r3), im (i0 i1 i2 i3)
VYNF_INLINE void Deinterleave(F4 lo, F4 hi, F4& re, F4& im)
{
    re.v = _mm_shuffle_ps(lo.v, hi.v, _MM_SHUFFLE(2, 0, 2, 0));
    im.v = _mm_shuffle_ps(lo.v, hi.v, _MM_SHUFFLE(3, 1, 3, 1));
}
// The inverse of Deinterleave.
VYNF_INLINE void Interleave(F4 re, F4 im, F4& lo, F4& hi)
{
    lo.v = _mm_unpacklo_ps(re.v, im.v);
    hi.v = _mm_unpackhi_ps(re.v, im.v);
}
// (a0 a1 b0 b1): two complex points from anywhere, 8 bytes each.
VYNF_INLINE F4 LoadPairs(const float* a, const float* b)
{
    const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a));
    return {_mm_loadh_pi(lo, reinterpret_cast<const __m64*>(b))};
}
VYNF_INLINE void Transpose4(F4& a, F4& b, F4& c, F4& d)
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

#if VYNF_WITH_AVX
// ---- 256 bits: eight floats (AVX, no AVX2, no FMA) ---------------------------
struct F8
{
    static constexpr int W = 8;
    __m256 v;

    VYNF_INLINE static F8 Load(const float* p) { return {_mm256_loadu_ps(p)}; }
    VYNF_INLINE static void Store(float* p, F8 a) { _mm256_storeu_ps(p, a.v); }
    VYNF_INLINE static F8 Set1(float x) { return {_mm256_set1_ps(x)}; }
    VYNF_INLINE static F8 SignMask() { return {_mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u)))}; }
};

VYNF_INLINE F8 Add(F8 a, F8 b) { return {_mm256_add_ps(a.v, b.v)}; }
VYNF_INLINE F8 Sub(F8 a, F8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
VYNF_INLINE F8 Mul(F8 a, F8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
VYNF_INLINE F8 Div(F8 a, F8 b) { return {_mm256_div_ps(a.v, b.v)}; }
VYNF_INLINE F8 Sqrt(F8 a) { return {_mm256_sqrt_ps(a.v)}; }
VYNF_INLINE F8 Max(F8 a, F8 b) { return {_mm256_max_ps(a.v, b.v)}; }
VYNF_INLINE F8 Abs(F8 a) { return {_mm256_andnot_ps(F8::SignMask().v, a.v)}; }
VYNF_INLINE F8 Neg(F8 a) { return {_mm256_xor_ps(F8::SignMask().v, a.v)}; }
VYNF_INLINE F8 ReplaceLt(F8 a, F8 b, F8 value)
{
    const __m256 m = _mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ);
    return {_mm256_blendv_ps(a.v, value.v, m)};
}
VYNF_INLINE F8 ReplaceGt(F8 a, F8 b, F8 value)
{
    const __m256 m = _mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ);
    return {_mm256_blendv_ps(a.v, value.v, m)};
}
VYNF_INLINE F8 Reverse(F8 a)
{
    const __m256 inLane = _mm256_permute_ps(a.v, _MM_SHUFFLE(0, 1, 2, 3));
    return {_mm256_permute2f128_ps(inLane, inLane, 0x01)};
}
VYNF_INLINE void Deinterleave(F8 lo, F8 hi, F8& re, F8& im)
{
    // Pairs 0,1 | 4,5 and 2,3 | 6,7 first, so that the in-lane shuffles come
    // out in natural order.
    const __m256 a = _mm256_permute2f128_ps(lo.v, hi.v, 0x20);
    const __m256 b = _mm256_permute2f128_ps(lo.v, hi.v, 0x31);
    re.v = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im.v = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
VYNF_INLINE void Interleave(F8 re, F8 im, F8& lo, F8& hi)
{
    const __m256 a = _mm256_unpacklo_ps(re.v, im.v);
    const __m256 b = _mm256_unpackhi_ps(re.v, im.v);
    lo.v = _mm256_permute2f128_ps(a, b, 0x20);
    hi.v = _mm256_permute2f128_ps(a, b, 0x31);
}

// Two independent 128-bit halves side by side ("lanes"): the operations below
// never mix them, so a 256-bit vector can carry two blocks of four.
VYNF_INLINE F8 Combine(F4 low, F4 high)
{
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(low.v), high.v, 1)};
}
VYNF_INLINE F4 Low(F8 a) { return {_mm256_castps256_ps128(a.v)}; }
VYNF_INLINE F4 High(F8 a) { return {_mm256_extractf128_ps(a.v, 1)}; }
// The same four floats in both lanes.
VYNF_INLINE F8 BothLanes(const float* p) { return {_mm256_broadcast_ps(reinterpret_cast<const __m128*>(p))}; }
VYNF_INLINE void DeinterleaveLanes(F8 lo, F8 hi, F8& re, F8& im)
{
    re.v = _mm256_shuffle_ps(lo.v, hi.v, _MM_SHUFFLE(2, 0, 2, 0));
    im.v = _mm256_shuffle_ps(lo.v, hi.v, _MM_SHUFFLE(3, 1, 3, 1));
}
// A 4x4 transpose in each lane.
VYNF_INLINE void Transpose4Lanes(F8& a, F8& b, F8& c, F8& d)
{
    const __m256 t0 = _mm256_unpacklo_ps(a.v, b.v);
    const __m256 t1 = _mm256_unpacklo_ps(c.v, d.v);
    const __m256 t2 = _mm256_unpackhi_ps(a.v, b.v);
    const __m256 t3 = _mm256_unpackhi_ps(c.v, d.v);
    a.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    b.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    c.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
#endif
