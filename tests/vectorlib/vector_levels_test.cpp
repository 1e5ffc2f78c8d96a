// Every slot of every accelerated level against the generic level: bit for
// bit on a table of lengths, with pointers offset by one float, canaries
// around every array and special values mixed into the data. The two stated
// differences (MaxIndex reports the first of equal maxima, PhasePerm gives
// -pi/2 for (0, im < 0)) are folded into the expectation; exp, ln, sin and
// cos, which come from the C runtime, compare within a tolerance. NaN
// payloads are not compared.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "level_helpers.h"

namespace
{
// The padding value. It lies outside the [-10, 10] random range and differs from every special, so
// a stray write shows.
constexpr float kCanary = 777.0f;
// Lengths sit around multiples of the 4-float SSE and 8-float AVX register widths, plus one long
// length.
const int kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 1000};

// Five arrays of 2n floats (enough for n complex pairs), each starting one
// float into its storage with a canary before and after, plus the scalar
// outputs of the reductions.
struct Arena
{
    // The scalar starts at the canary and the index at -1, so a slot that writes them can be told
    // from one that does not.
    static constexpr int kArrays = 5;
    std::vector<float> store[kArrays];
    float scalar = kCanary;
    int index = -1;

    // Element i of the view starts one float past the start of the vector's storage, so the canary
    // sits at view index -1.
    float* operator[](int i) { return store[i].data() + 1; }

    // The seed fixes both the random values and where the cycle through the specials begins, so
    // two arenas built with the same seed are identical.
    Arena(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
        const float inf = std::numeric_limits<float>::infinity();
        const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, -2e37f, 1.0f};
        int special = static_cast<int>(seed);
        for (auto& s : store)
        {
            // 2n + 2 floats, with canaries at storage index 0 and at 2n + 1.
            s.assign(2 * n + 2, kCanary);
            for (int i = 1; i <= 2 * n; ++i)
                s[i] = (rng() % 5 == 0) ? specials[special++ % 7] : dist(rng);
        }
    }
};

struct SlotCase
{
    const char* name;
    std::function<void(const VynfFunctionTable&, Arena&, int)> run;
    float tolerance; // 0: bit for bit
    // Turns the generic result into what an accelerated level must give.
    std::function<void(Arena& generic, const Arena& input, int n)> toAccelerated;
};

// Bit equality, except that any NaN equals any NaN: which operand's NaN an
// instruction passes on depends on the operand order the compiler picks for
// commutative operations, so payload and sign are no contract.
bool SameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    // memcmp compares the bit patterns, so +0 and -0 count as different, which == would not do.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The tolerance is relative to the larger of 1 and |b|, so values near zero compare with an
// absolute tolerance. A NaN matches only a NaN, and infinities must be equal, because inf - inf
// would give NaN.
bool Close(float a, float b, float tol)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= tol * std::max(1.0f, std::fabs(b));
}

// PhasePerm reads array 1, and pair 0 holds R0 and the Nyquist value, so the scan starts at pair
// 1. For each pair with re == 0 and im != 0, the generic output is replaced with atan2(im, 0):
// -pi/2 for a negative im, and unchanged pi/2 for a positive one.
void PhaseDifference(Arena& g, const Arena& in, int n)
{
    const float* perm = in.store[1].data() + 1;
    float* dst = g[0];
    for (int k = 1; k < n; ++k)
    {
        const float re = perm[2 * k], im = perm[2 * k + 1];
        if (re == 0.0f && im != 0.0f)
            dst[k] = std::atan2(im, re);
    }
}

// The scan runs over the original input, because only the value of the generic maximum is known.
// Storing src[i] back keeps the bit pattern of the first match, so a maximum of 0 takes the sign
// of whichever zero comes first.
void FirstOfEqualMaxima(Arena& g, const Arena& in, int n)
{
    const float* src = in.store[1].data() + 1;
    for (int i = 0; i < n; ++i)
    {
        if (src[i] == g.scalar)
        {
            g.scalar = src[i];
            g.index = i;
            return;
        }
    }
}

// Each entry calls one slot on the arena views. In-place slots write array 0, reductions read
// array 1, and ConjPerm_I, ReImToPerm and PermToReIm take 2n as their float count.
const SlotCase kSlots[] = {
    {"Sub_I", [](auto& t, Arena& a, int n) { t.Sub_I(a[0], a[1], n); }, 0, nullptr},
    {"Add_I", [](auto& t, Arena& a, int n) { t.Add_I(a[0], a[1], n); }, 0, nullptr},
    {"Mul_I", [](auto& t, Arena& a, int n) { t.Mul_I(a[0], a[1], n); }, 0, nullptr},
    {"Div_I", [](auto& t, Arena& a, int n) { t.Div_I(a[0], a[1], n); }, 0, nullptr},
    {"MaxEvery_I", [](auto& t, Arena& a, int n) { t.MaxEvery_I(a[0], a[1], n); }, 0, nullptr},
    {"Sqrt_I", [](auto& t, Arena& a, int n) { t.Sqrt_I(a[0], n); }, 0, nullptr},
    {"Abs_I", [](auto& t, Arena& a, int n) { t.Abs_I(a[0], n); }, 0, nullptr},
    {"MulC_I", [](auto& t, Arena& a, int n) { t.MulC_I(a[0], -1.5f, n); }, 0, nullptr},
    {"AddC_I", [](auto& t, Arena& a, int n) { t.AddC_I(a[0], 0.25f, n); }, 0, nullptr},
    {"Zero", [](auto& t, Arena& a, int n) { t.Zero(a[0], n); }, 0, nullptr},
    {"ThresholdLt_I", [](auto& t, Arena& a, int n) { t.ThresholdLt_I(a[0], 0.0f, -0.0f, n); }, 0, nullptr},
    {"ThresholdGt_I", [](auto& t, Arena& a, int n) { t.ThresholdGt_I(a[0], 1.0f, 5.0f, n); }, 0, nullptr},
    {"AddProduct", [](auto& t, Arena& a, int n) { t.AddProduct(a[0], a[1], a[2], n); }, 0, nullptr},
    {"AddComplex_I", [](auto& t, Arena& a, int n) { t.AddComplex_I(a[0], a[1], n); }, 0, nullptr},
    {"MulPerm_I", [](auto& t, Arena& a, int n) { t.MulPerm_I(a[0], a[1], n); }, 0, nullptr},
    {"MulAccPerm", [](auto& t, Arena& a, int n) { t.MulAccPerm(a[0], a[1], a[2], n); }, 0, nullptr},
    {"ConjPerm_I", [](auto& t, Arena& a, int n) { t.ConjPerm_I(a[0], 2 * n); }, 0, nullptr},
    {"PhaseWrap", [](auto& t, Arena& a, int n) { t.PhaseWrap(a[0], a[1], n); }, 0, nullptr},
    {"ReImToPerm", [](auto& t, Arena& a, int n) { t.ReImToPerm(a[0], a[1], a[2], 2 * n); }, 0, nullptr},
    {"PermToReIm", [](auto& t, Arena& a, int n) { t.PermToReIm(a[0], a[2], a[1], 2 * n); }, 0, nullptr},
    {"MagnitudePerm", [](auto& t, Arena& a, int n) { t.MagnitudePerm(a[0], a[1], n); }, 0, nullptr},
    {"MagnitudePerm in place", [](auto& t, Arena& a, int n) { t.MagnitudePerm(a[1], a[1], n); }, 0, nullptr},
    {"PhasePerm", [](auto& t, Arena& a, int n) { t.PhasePerm(a[0], a[1], n); }, 0, PhaseDifference},
    {"Mean", [](auto& t, Arena& a, int n) { t.Mean(a[1], &a.scalar, n); }, 0, nullptr},
    {"StdDev", [](auto& t, Arena& a, int n) { t.StdDev(a[1], &a.scalar, n); }, 0, nullptr},
    {"DotProd", [](auto& t, Arena& a, int n) { t.DotProd(a[1], a[2], &a.scalar, n); }, 0, nullptr},
    {"MinIndex", [](auto& t, Arena& a, int n) { t.MinIndex(a[1], &a.scalar, &a.index, n); }, 0, nullptr},
    {"MaxIndex", [](auto& t, Arena& a, int n) { t.MaxIndex(a[1], &a.scalar, &a.index, n); }, 0, FirstOfEqualMaxima},
    {"Exp_I", [](auto& t, Arena& a, int n) { t.Exp_I(a[0], n); }, 1e-6f, nullptr},
    {"ThresholdLtLn_I", [](auto& t, Arena& a, int n) { t.ThresholdLtLn_I(a[0], 0.5f, 0.5f, n); }, 1e-6f, nullptr},
    {"SinCos", [](auto& t, Arena& a, int n) { t.SinCos(a[0], a[2], a[1], n); }, 1e-6f, nullptr},
};
} // namespace

TEST(VectorLevels, EverySlotOfEveryLevelMatchesTheGenericLevel)
{
    // The generic level is the reference every other level is compared against.
    const VynfFunctionTable& generic = LevelTable(kVynfLevelGeneric);
    for (const LevelCase& lc : RunnableLevels())
    {
        if (lc.level == kVynfLevelGeneric)
            continue;
        const VynfFunctionTable& level = LevelTable(lc.level);
        for (const SlotCase& slot : kSlots)
        {
            for (int n : kLengths)
            {
                SCOPED_TRACE(std::string(lc.name) + " " + slot.name + " n=" + std::to_string(n));
                // The seed depends only on n, so input, want and got all start with the same
                // contents.
                const unsigned seed = static_cast<unsigned>(n * 31 + 7);
                // The input is kept untouched for toAccelerated, because in-place slots overwrite
                // their own arrays.
                const Arena input(n, seed);
                Arena want(n, seed), got(n, seed);
                slot.run(generic, want, n);
                slot.run(level, got, n);
                if (slot.toAccelerated)
                    slot.toAccelerated(want, input, n);
                // The whole storage is compared, canaries included, so a write outside the
                // n-element range is caught.
                for (int a = 0; a < Arena::kArrays; ++a)
                {
                    for (size_t i = 0; i < want.store[a].size(); ++i)
                    {
                        const float w = want.store[a][i], g = got.store[a][i];
                        if (slot.tolerance == 0.0f ? !SameBits(w, g) : !Close(g, w, slot.tolerance))
                        {
                            // i - 1 converts the storage index to the view index, so the leading
                            // canary reports as element -1.
                            ADD_FAILURE() << "array " << a << " element " << static_cast<int>(i) - 1 << ": generic " << w
                                          << ", level " << g;
                            // Only the first mismatch in each array is reported.
                            break;
                        }
                    }
                }
                // The scalars are compared by bits, so 0 and -0 would count as different.
                EXPECT_TRUE(SameBits(want.scalar, got.scalar)) << want.scalar << " vs " << got.scalar;
                EXPECT_EQ(want.index, got.index);
            }
        }
    }
}

TEST(VectorLevels, NullPointersAndCountsBelowOneWriteNoArrayAndDefinedScalars)
{
    for (const LevelCase& lc : RunnableLevels())
    {
        const VynfFunctionTable& t = LevelTable(lc.level);
        for (const SlotCase& slot : kSlots)
        {
            for (int n : {0, -1})
            {
                SCOPED_TRACE(std::string(lc.name) + " " + slot.name + " n=" + std::to_string(n));
                // Four-element arenas, but each slot is called with a count of 0 or -1.
                Arena a(4, 1u), before(4, 1u);
                a.scalar = before.scalar = 3.0f;
                a.index = before.index = 5;
                slot.run(t, a, n);
                for (int i = 0; i < Arena::kArrays; ++i)
                    EXPECT_EQ(0, std::memcmp(a.store[i].data(), before.store[i].data(), sizeof(float) * a.store[i].size()));
                // Reductions write 0 (and index 0); other slots leave them.
                EXPECT_TRUE(a.scalar == 0.0f || a.scalar == 3.0f);
                EXPECT_TRUE(a.index == 0 || a.index == 5);
            }
        }
        float s = 3.0f;
        int idx = 5;
        // A null source with a positive count still writes 0 to the output.
        t.Mean(nullptr, &s, 4);
        EXPECT_EQ(s, 0.0f);
        s = 3.0f;
        t.StdDev(nullptr, &s, 4);
        EXPECT_EQ(s, 0.0f);
        s = 3.0f;
        t.MaxIndex(nullptr, &s, &idx, 4);
        EXPECT_EQ(s, 0.0f);
        EXPECT_EQ(idx, 0);
        idx = 5;
        t.MinIndex(nullptr, &s, &idx, 4);
        EXPECT_EQ(idx, 0);
        // Null outputs are not written either.
        const float x[2] = {1.0f, 2.0f};
        // With null outputs nothing is written; reaching the end of the loop body is the check.
        t.Mean(x, nullptr, 2);
        t.MaxIndex(x, nullptr, nullptr, 2);
        t.Free(nullptr);
    }
}

TEST(VectorLevels, SpectrumOperationsAndReductionsTable)
{
    // Float values of pi and pi/2, compared exactly against the phase outputs.
    const float pi = 3.1415927f, halfPi = 1.5707964f;
    for (const LevelCase& lc : RunnableLevels())
    {
        SCOPED_TRACE(lc.name);
        const VynfFunctionTable& t = LevelTable(lc.level);
        const bool generic = lc.level == kVynfLevelGeneric;

        // Phase: (0, -1) differs by level; (0, 0) gives 0; dst[0] is pi even
        // for a positive R0; the input stays bit-unchanged.
        const std::vector<float> perm = {2.0f, 9.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        std::vector<float> copy = perm, phase(4, kCanary);
        t.PhasePerm(phase.data(), copy.data(), 4);
        EXPECT_EQ(0, std::memcmp(copy.data(), perm.data(), sizeof(float) * perm.size()));
        EXPECT_EQ(phase[0], pi);
        EXPECT_EQ(phase[1], generic ? halfPi : -halfPi);
        EXPECT_EQ(phase[2], 0.0f);
        EXPECT_EQ(phase[3], halfPi);
        // Run in place, the result must equal the out-of-place one.
        t.PhasePerm(copy.data(), copy.data(), 4);
        EXPECT_EQ(0, std::memcmp(copy.data(), phase.data(), sizeof(float) * 4));

        // Magnitude: |R0|, Nyquist dropped, input unchanged when apart.
        const std::vector<float> reference = {-3.0f, 100.0f, 3.0f, 4.0f, 0.0f, -2.0f, 6.0f, 8.0f};
        copy = reference;
        std::vector<float> mag(4);
        t.MagnitudePerm(mag.data(), copy.data(), 4);
        EXPECT_EQ(0, std::memcmp(copy.data(), reference.data(), sizeof(float) * reference.size()));
        // |-3| = 3, |(3, 4)| = 5, |(0, -2)| = 2 and |(6, 8)| = 10, while the Nyquist value 100 is
        // dropped.
        EXPECT_EQ(mag, (std::vector<float>{3.0f, 5.0f, 2.0f, 10.0f}));
        t.MagnitudePerm(copy.data(), copy.data(), 4);
        EXPECT_EQ(0, std::memcmp(copy.data(), mag.data(), sizeof(float) * 4));

        // ConjPerm_I: N = 2 changes nothing; N = 8 negates perm[3], [5], [7].
        std::vector<float> c = {1, 2, 3, 4, 5, 6, 7, 8};
        t.ConjPerm_I(c.data(), 2);
        EXPECT_EQ(c, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
        t.ConjPerm_I(c.data(), 8);
        EXPECT_EQ(c, (std::vector<float>{1, 2, 3, -4, 5, -6, 7, -8}));

        // MulPerm_I: elements 0 and 1 as reals, then complex pairs.
        std::vector<float> p = {2, 3, 1, 2, 0, 1};
        const std::vector<float> q = {5, 7, 3, 4, 0, 1};
        // 2 * 5 = 10 and 3 * 7 = 21. (1 + 2i)(3 + 4i) = -5 + 10i, and i * i = -1 + 0i.
        t.MulPerm_I(p.data(), q.data(), 3);
        EXPECT_EQ(p, (std::vector<float>{10, 21, -5, 10, -1, 0}));

        // MulAccPerm for a pair count that is not a power of two.
        std::vector<float> acc = {1, 1, 1, 1, 1, 1};
        const std::vector<float> x = {2, 3, 1, 2, 0, 1}, y = {5, 7, 3, 4, 0, 1};
        // Each product from MulPerm_I is added to 1: 11, 22, -4, 11, 0 and 1.
        t.MulAccPerm(acc.data(), x.data(), y.data(), 3);
        EXPECT_EQ(acc, (std::vector<float>{11, 22, -4, 11, 0, 1}));

        // ReImToPerm then PermToReIm is the identity.
        const std::vector<float> re = {1, 2, 3, 4, 5}, im = {0, 6, 7, 8, 0};
        // re2 and im2 start at zero, so the zero imaginary parts at the ends of im match whether
        // or not PermToReIm writes them.
        std::vector<float> packed(8), re2(5, 0.0f), im2(5, 0.0f);
        t.ReImToPerm(packed.data(), re.data(), im.data(), 8);
        // Packing puts re[0] and re[4] first, then re[k] and im[k] for k = 1 to 3.
        EXPECT_EQ(packed, (std::vector<float>{1, 5, 2, 6, 3, 7, 4, 8}));
        t.PermToReIm(re2.data(), im2.data(), packed.data(), 8);
        EXPECT_EQ(re2, re);
        EXPECT_EQ(im2, im);

        // Maxima and minima.
        float v = 0.0f;
        int i = -1;
        const float rising[] = {1, 3, 3, 2};
        t.MaxIndex(rising, &v, &i, 4);
        EXPECT_EQ(v, 3.0f);
        // Two maxima are equal here: the generic level reports the later one at index 2, an
        // accelerated level the first at index 1.
        EXPECT_EQ(i, generic ? 2 : 1);
        const float falling[] = {2, 1, 1};
        t.MinIndex(falling, &v, &i, 3);
        EXPECT_EQ(v, 1.0f);
        EXPECT_EQ(i, 1);
        // All values are large negatives, so the maximum must come from the data.
        const float huge[] = {-2e37f, -3e37f};
        t.MaxIndex(huge, &v, &i, 2);
        EXPECT_EQ(v, -2e37f);
        EXPECT_EQ(i, 0);
        // The leading NaN is skipped, so the maximum is -5 at index 1.
        const float nanFirst[] = {std::numeric_limits<float>::quiet_NaN(), -5.0f};
        t.MaxIndex(nanFirst, &v, &i, 2);
        EXPECT_EQ(v, -5.0f);
        EXPECT_EQ(i, 1);

        // Statistics.
        const float four[] = {1, 2, 3, 4};
        // The mean is 2.5, the squared deviations sum to 5, and sqrt(5 / 3) = 1.2909944, so the
        // divisor is n - 1. With a count of 1 the result is 0.
        t.StdDev(four, &v, 4);
        EXPECT_FLOAT_EQ(v, 1.2909944f);
        t.StdDev(four, &v, 1);
        EXPECT_EQ(v, 0.0f);
        t.Mean(four, &v, 4);
        EXPECT_EQ(v, 2.5f);

        // ThresholdLt_I (0, 0): -1 becomes 0, the bit patterns of +0 and -0 stay.
        float th[] = {-1.0f, 0.0f, -0.0f, 2.0f};
        t.ThresholdLt_I(th, 0.0f, 0.0f, 4);
        EXPECT_FALSE(std::signbit(th[0]));
        EXPECT_EQ(th[0], 0.0f);
        EXPECT_FALSE(std::signbit(th[1]));
        EXPECT_TRUE(std::signbit(th[2]));
        EXPECT_EQ(th[3], 2.0f);

        // PhaseWrap lands in (-pi, pi].
        const float angles[] = {0.0f, 3.5f, -3.5f, 10.0f, pi};
        float wrapped[5];
        t.PhaseWrap(wrapped, angles, 5);
        for (float w : wrapped)
        {
            // The 1e-6 margin allows for the float rounding of pi.
            EXPECT_GT(w, -pi - 1e-6f);
            EXPECT_LE(w, pi + 1e-6f);
        }
        // 3.5 lies above pi, so it wraps by one turn to about -2.783.
        EXPECT_NEAR(wrapped[1], 3.5f - 2.0f * pi, 1e-6f);
    }
}
