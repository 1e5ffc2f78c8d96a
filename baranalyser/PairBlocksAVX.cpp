/*
 * For one vector x, computes the normalised dot product with each vector of numBlocks blocks of
 * 16. Within a block the vectors are stored dimension by dimension: lane m of dimension i lies at
 * offset i * 16 + m, and x is read at the same stride of 16. Each result goes to out at block * 16
 * + m, and norm and root are read at that index. Four blocks are done together while four remain,
 * then one at a time; both paths multiply, then add, in the same dimension order.
 */
#include "baranalyser/PairBlocksAVX.h"

#include <immintrin.h>

// The marked functions are compiled for AVX, so PairBlocksAVX may only run on a processor with
// AVX.
#define PAIR_AVX __attribute__((target("avx")))

namespace
{
// The norm products of eight pairs: the later norm (float, widened) times
// the earlier root (double), each rounded to float.
PAIR_AVX inline __m256 NormProducts(const float* norms, const double* roots, __m256d pNorm, __m256d pRoot,
                                    bool positionIsLater)
{
    __m256d low;
    __m256d high;
    // When the position is the later of the pair, its norm multiplies the others' roots; otherwise
    // their widened norms multiply its root. Each product is formed in double, then rounded to
    // float.
    if (positionIsLater)
    {
        low = _mm256_mul_pd(pNorm, _mm256_loadu_pd(roots));
        high = _mm256_mul_pd(pNorm, _mm256_loadu_pd(roots + 4));
    }
    else
    {
        low = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(norms)), pRoot);
        high = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(norms + 4)), pRoot);
    }
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
}

PAIR_AVX inline void Finish(__m256 dot, const float* norms, const double* roots, __m256d pNorm, __m256d pRoot,
                            bool positionIsLater, float* out)
{
    const __m256 d = NormProducts(norms, roots, pNorm, pRoot, positionIsLater);
    // For dot 3 and norm product 4, distance is 0.25 and 0.75 is stored, so out is in effect dot /
    // d.
    const __m256 distance = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_div_ps(dot, d));
    // Where the norm product is zero, 0.5 replaces the quotient, so that pair stores 0.5.
    const __m256 zero = _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_EQ_OQ);
    const __m256 chosen = _mm256_blendv_ps(distance, _mm256_set1_ps(0.5f), zero);
    // -distance + 1: the sign flipped, then 1 added.
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_xor_ps(chosen, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(1.0f)));
}
} // namespace

PAIR_AVX void PairBlocksAVX(const PairBlocksArgs& args)
{
    constexpr int kBlock = 16;
    const int dims = args.dims;
    const float* x = args.x;
    const __m256d pNorm = _mm256_set1_pd(static_cast<double>(args.pNorm));
    const __m256d pRoot = _mm256_set1_pd(args.pRoot);
    // Each block holds 16 lanes for each of the dims dimensions.
    const long blockFloats = static_cast<long>(kBlock) * dims;
    int block = 0;
    // Four blocks at a time: eight sums under way.
    for (; block + 4 <= args.numBlocks; block += 4)
    {
        const float* b0 = args.blocks + block * blockFloats;
        const float* b1 = b0 + blockFloats;
        const float* b2 = b1 + blockFloats;
        const float* b3 = b2 + blockFloats;
        __m256 d0 = _mm256_setzero_ps();
        __m256 d1 = _mm256_setzero_ps();
        __m256 d2 = _mm256_setzero_ps();
        __m256 d3 = _mm256_setzero_ps();
        __m256 d4 = _mm256_setzero_ps();
        __m256 d5 = _mm256_setzero_ps();
        __m256 d6 = _mm256_setzero_ps();
        __m256 d7 = _mm256_setzero_ps();
        // i steps by 16, which is the offset of the next dimension inside a block and also the
        // position of x's next value.
        for (long i = 0; i < dims * kBlock; i += kBlock)
        {
            const __m256 a = _mm256_set1_ps(x[i]);
            d0 = _mm256_add_ps(d0, _mm256_mul_ps(_mm256_loadu_ps(b0 + i), a));
            d1 = _mm256_add_ps(d1, _mm256_mul_ps(_mm256_loadu_ps(b0 + i + 8), a));
            d2 = _mm256_add_ps(d2, _mm256_mul_ps(_mm256_loadu_ps(b1 + i), a));
            d3 = _mm256_add_ps(d3, _mm256_mul_ps(_mm256_loadu_ps(b1 + i + 8), a));
            d4 = _mm256_add_ps(d4, _mm256_mul_ps(_mm256_loadu_ps(b2 + i), a));
            d5 = _mm256_add_ps(d5, _mm256_mul_ps(_mm256_loadu_ps(b2 + i + 8), a));
            d6 = _mm256_add_ps(d6, _mm256_mul_ps(_mm256_loadu_ps(b3 + i), a));
            d7 = _mm256_add_ps(d7, _mm256_mul_ps(_mm256_loadu_ps(b3 + i + 8), a));
        }
        // Accumulators 2b and 2b + 1 hold lanes 0 ... 7 and 8 ... 15 of the b-th block in this
        // group.
        const long lane = static_cast<long>(block) * kBlock;
        const __m256 dots[8] = {d0, d1, d2, d3, d4, d5, d6, d7};
        for (int j = 0; j < 8; ++j)
            Finish(dots[j], args.norm + lane + 8 * j, args.root + lane + 8 * j, pNorm, pRoot, args.positionIsLater,
                   args.out + lane + 8 * j);
    }
    // With 6 blocks, for example, blocks 0 ... 3 go above and blocks 4 and 5 go here.
    for (; block < args.numBlocks; ++block)
    {
        const float* b = args.blocks + block * blockFloats;
        __m256 d0 = _mm256_setzero_ps();
        __m256 d1 = _mm256_setzero_ps();
        for (int i = 0; i < dims; ++i, b += kBlock)
        {
            const __m256 a = _mm256_set1_ps(x[static_cast<long>(i) * kBlock]);
            d0 = _mm256_add_ps(d0, _mm256_mul_ps(_mm256_loadu_ps(b), a));
            d1 = _mm256_add_ps(d1, _mm256_mul_ps(_mm256_loadu_ps(b + 8), a));
        }
        const long lane = static_cast<long>(block) * kBlock;
        Finish(d0, args.norm + lane, args.root + lane, pNorm, pRoot, args.positionIsLater, args.out + lane);
        Finish(d1, args.norm + lane + 8, args.root + lane + 8, pNorm, pRoot, args.positionIsLater, args.out + lane + 8);
    }
}
