// The real FFT of every level: against a double-precision DFT, exact probes,
// round trips, the buffer contract and the windows.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "level_helpers.h"

namespace
{
// Creates an FFT through one level's function table and destroys it through the same table when
// the scope ends; that matters because DestroyFft refuses objects made by another level. A failed
// CreateFft is recorded as a test failure without stopping the test. The destructor then skips
// DestroyFft while fft is still null.
struct FftHolder
{
    const VynfFunctionTable& table;
    CvynfFFT_If* fft = nullptr;
    FftHolder(int level, int blockLength, int zeroPad, int windowType)
        : table(LevelTable(level))
    {
        EXPECT_EQ(table.CreateFft(&fft, blockLength, zeroPad, windowType), kVynErrNone);
    }
    ~FftHolder()
    {
        if (fft != nullptr)
            EXPECT_EQ(table.DestroyFft(&fft), kVynErrNone);
    }
    CvynfFFT_If* operator->() const { return fft; }
};

// Bins 0 ... n/2 of an n-point spectrum in the packed layout: R0, R(n/2),
// then R1, I1, R2, I2, ...
std::vector<double> Pack(const std::vector<std::complex<double>>& bins, size_t n)
{
    // n values suffice because, for real input, bins 0 and n/2 have zero imaginary parts, which
    // are dropped. For n = 4 the layout is R0, R2, R1, I1.
    std::vector<double> out(n);
    out[0] = bins[0].real();
    out[1] = bins[n / 2].real();
    for (size_t k = 1; k < n / 2; ++k)
    {
        out[2 * k] = bins[k].real();
        out[2 * k + 1] = bins[k].imag();
    }
    return out;
}

// The packed spectrum of x by the definition, in double.
std::vector<double> PackedDft(const std::vector<float>& x)
{
    // Only bins 0 to n/2 are summed, since a real signal's upper bins are conjugates of these; the
    // cost is O(n²), which is why PackedReference limits this path to short blocks.
    const size_t n = x.size();
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            // Reduce j*k mod n first so that the angle stays exact for large n.
            const double angle = -2.0 * M_PI * static_cast<double>((j * k) % n) / static_cast<double>(n);
            sum += static_cast<double>(x[j]) * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        bins[k] = sum;
    }
    return Pack(bins, n);
}

// The same spectrum in O(n log n), in double, for the long lengths.
void FftDouble(std::vector<std::complex<double>>& a)
{
    // Iterative radix-2 transform in place, so n must be a power of two. The first loop moves each
    // element to its bit-reversed index, with j holding the reverse of i incremented from the top
    // bit. For n = 8: i=1 gives j=4, i=2 gives j=2, i=3 gives j=6.
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once; a second swap would undo the first.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterflies on spans of 2, 4, … n with twiddle exp(-2πik/len), the same minus sign as
    // PackedDft, so both references give the same spectrum.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        for (size_t i = 0; i < n; i += len)
        {
            for (size_t k = 0; k < len / 2; ++k)
            {
                const double angle = -2.0 * M_PI * static_cast<double>(k) / static_cast<double>(len);
                const std::complex<double> w(std::cos(angle), std::sin(angle));
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

std::vector<double> PackedReference(const std::vector<float>& x)
{
    // Blocks up to 1024 use the direct double sum; longer ones use FftDouble, because O(n²) at
    // 65536 would be too slow.
    if (x.size() <= 1024)
        return PackedDft(x);
    std::vector<std::complex<double>> a(x.begin(), x.end());
    FftDouble(a);
    return Pack(a, x.size());
}

// Seeding mt19937 with the caller's seed gives the same block on every run, with values drawn from
// [-1, 1).
std::vector<float> RandomBlock(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(rng);
    return x;
}

// Error measured as sqrt(Σ(got−want)² / Σwant²), in double, over want.size() elements.
double RelativeRms(const std::vector<float>& got, const std::vector<double>& want)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        err += (got[i] - want[i]) * (got[i] - want[i]);
        ref += want[i] * want[i];
    }
    return std::sqrt(err / ref);
}
} // namespace

// Both directions are unnormalised: Forward is checked against the double reference, and Inverse
// is expected to return n·x. Inverse must also leave its source spectrum untouched.
TEST(RealFft, EveryLevelAgreesWithDoublePrecisionDftAndRoundTripsToNTimesX)
{
    for (const LevelCase& lc : RunnableLevels())
    {
        for (int n : {4, 8, 16, 32, 64, 1024, 4096, 16384, 65536})
        {
            SCOPED_TRACE(std::string(lc.name) + " N=" + std::to_string(n));
            // A zero-padding factor of 1 makes fftLength equal n, and the rectangular window
            // leaves x unscaled, so the output is the plain spectrum of x.
            FftHolder fft(lc.level, n, 1, CvynfFFT_If::kRectangular);
            const std::vector<float> x = RandomBlock(n, static_cast<unsigned>(n));
            std::vector<float> spectrum(n);
            fft->Forward(spectrum.data(), x.data());
            EXPECT_LT(RelativeRms(spectrum, PackedReference(x)), 1e-6);

            std::vector<float> back(n);
            // A copy taken before Inverse lets the memcmp detect any write to the spectrum, which
            // is passed as the source.
            const std::vector<float> kept = spectrum;
            fft->Inverse(back.data(), spectrum.data());
            EXPECT_EQ(0, std::memcmp(kept.data(), spectrum.data(), sizeof(float) * n)) << "spectrum changed";
            std::vector<double> scaled(x.begin(), x.end());
            for (double& v : scaled)
                v *= n;
            EXPECT_LT(RelativeRms(back, scaled), 1e-6);
        }
    }
}

// The generic level's output, stored when the loop reaches it, is the reference that every other
// level must match to the bit. This relies on RunnableLevels listing the generic level before the
// others, because refSpectrum is filled only there.
TEST(RealFft, AllLevelsGiveBitIdenticalSpectraAndInverses)
{
    const std::vector<LevelCase> levels = RunnableLevels();
    for (int n : {4, 8, 16, 32, 64, 128, 512, 2048, 16384})
    {
        const std::vector<float> x = RandomBlock(n, 7u + static_cast<unsigned>(n));
        std::vector<float> refSpectrum, refBack;
        for (const LevelCase& lc : levels)
        {
            SCOPED_TRACE(std::string(lc.name) + " N=" + std::to_string(n));
            // The Hann window is used so that the windowing step is compared across levels as well
            // as the transform.
            FftHolder fft(lc.level, n, 1, CvynfFFT_If::kHann);
            std::vector<float> spectrum(n), back(n);
            fft->Forward(spectrum.data(), x.data());
            fft->Inverse(back.data(), spectrum.data());
            if (lc.level == kVynfLevelGeneric)
            {
                refSpectrum = spectrum;
                refBack = back;
                continue;
            }
            EXPECT_EQ(0, std::memcmp(refSpectrum.data(), spectrum.data(), sizeof(float) * n));
            EXPECT_EQ(0, std::memcmp(refBack.data(), back.data(), sizeof(float) * n));
        }
    }
}

// Inputs whose spectra are known in closed form, at n = 64.
TEST(RealFft, ExactProbes)
{
    const int n = 64;
    for (const LevelCase& lc : RunnableLevels())
    {
        SCOPED_TRACE(lc.name);
        FftHolder fft(lc.level, n, 1, CvynfFFT_If::kRectangular);
        std::vector<float> x(n, 0.0f), s(n);

        // A unit impulse has every R(k) = 1 and I(k) = 0.
        x[0] = 1.0f;
        // The impulse needs no rounding, so equality is exact: index 0 is R0, index 1 is R32, each
        // even index holds R(k) = 1, and each odd index holds I(k) = 0.
        fft->Forward(s.data(), x.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(s[i], (i < 2 || i % 2 == 0) ? 1.0f : 0.0f) << "element " << i;

        // cos(2 pi j / N): R(1) = N/2, everything else (near) 0.
        for (int j = 0; j < n; ++j)
            x[j] = static_cast<float>(std::cos(2.0 * M_PI * j / n));
        // One cosine cycle puts 32 into R1, which is packed index 2.
        fft->Forward(s.data(), x.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(s[i], i == 2 ? n / 2.0f : 0.0f, 1e-4f) << "element " << i;

        // sin(2 pi j / N): I(1) = -N/2 (the forward sign is minus).
        for (int j = 0; j < n; ++j)
            x[j] = static_cast<float>(std::sin(2.0 * M_PI * j / n));
        // I1 sits at packed index 3.
        fft->Forward(s.data(), x.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(s[i], i == 3 ? -n / 2.0f : 0.0f, 1e-4f) << "element " << i;
    }
}

// blockLength 4 with zeroPad 2 gives an 8-point transform of four ones followed by four zeros. R0
// = 4, and R4 = 1−1+1−1 = 0.
TEST(RealFft, ZeroPaddingTransformsTheBlockFollowedByZerosAndInverseWritesOnlyBlockLength)
{
    constexpr float kCanary = -12345.0f;
    for (const LevelCase& lc : RunnableLevels())
    {
        SCOPED_TRACE(lc.name);
        FftHolder fft(lc.level, 4, 2, CvynfFFT_If::kRectangular);
        ASSERT_EQ(fft->fftLength, 8);
        const float block[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // The ninth element is a canary, so Forward must write exactly fftLength values.
        std::vector<float> s(8 + 1, kCanary);
        fft->Forward(s.data(), block);
        EXPECT_EQ(s[0], 4.0f); // R(0)
        EXPECT_EQ(s[1], 0.0f); // R(4)
        EXPECT_EQ(s[8], kCanary);

        // The inverse gives 8 x of the padded block, of which exactly 4 values.
        std::vector<float> back(8 + 1, kCanary);
        // Indices 4 to 7 would hold the zeros of the padding, but Inverse must write only
        // blockLength values and leave them at the canary.
        fft->Inverse(back.data(), s.data());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(back[i], 8.0f, 1e-5f);
        for (int i = 4; i < 9; ++i)
            EXPECT_EQ(back[i], kCanary) << "wrote past blockLength at " << i;
    }
}

// In place means the destination and source are the same buffer. The extra element set to -1 in
// both buffers checks that neither path writes past n, and memcmp demands bit-identical results.
TEST(RealFft, InPlaceTransformsMatchOutOfPlaceOnes)
{
    const int n = 256;
    const std::vector<float> x = RandomBlock(n, 3u);
    for (const LevelCase& lc : RunnableLevels())
    {
        SCOPED_TRACE(lc.name);
        FftHolder fft(lc.level, n, 1, CvynfFFT_If::kBlackman);
        std::vector<float> apart(n + 1, 0.0f), inPlace(x);
        inPlace.push_back(-1.0f);
        apart[n] = -1.0f;
        fft->Forward(apart.data(), x.data());
        fft->Forward(inPlace.data(), inPlace.data());
        EXPECT_EQ(0, std::memcmp(apart.data(), inPlace.data(), sizeof(float) * (n + 1)));

        // Filling with -1 makes element n match the sentinel already in inPlace.
        std::vector<float> backApart(n + 1, -1.0f);
        fft->Inverse(backApart.data(), apart.data());
        fft->Inverse(inPlace.data(), inPlace.data());
        EXPECT_EQ(0, std::memcmp(backApart.data(), inPlace.data(), sizeof(float) * (n + 1)));
    }
}

// Windowing must equal multiplying in float by GetWindow's values and then transforming with the
// rectangular window, bit for bit. The source buffer must not be used as scratch.
TEST(RealFft, WindowIsAppliedBeforeTheTransformAndSourceStaysUnchanged)
{
    const int n = 32;
    const std::vector<float> x = RandomBlock(n, 11u);
    for (const LevelCase& lc : RunnableLevels())
    {
        SCOPED_TRACE(lc.name);
        FftHolder windowed(lc.level, n, 1, CvynfFFT_If::kHamming);
        FftHolder plain(lc.level, n, 1, CvynfFFT_If::kRectangular);
        std::vector<float> w(n);
        ASSERT_EQ(windowed->GetWindow(w.data()), n);
        std::vector<float> xw(n);
        for (int i = 0; i < n; ++i)
            xw[i] = x[i] * w[i];
        const std::vector<float> src = x;
        std::vector<float> a(n), b(n);
        windowed->Forward(a.data(), src.data());
        plain->Forward(b.data(), xw.data());
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * n));
        EXPECT_EQ(0, std::memcmp(src.data(), x.data(), sizeof(float) * n));
    }
}

// A custom window starts as all zeros, so ones transform to zeros; s is prefilled with 5 to prove
// the zeros are written. Setting a window of ones gives R0 = 16, and SetWindow(nullptr) brings the
// zero window back. GetWindow(nullptr) only reports blockLength.
TEST(RealFft, CustomWindowIsZeroUntilSetAndGetWindowOfNullReturnsBlockLength)
{
    for (const LevelCase& lc : RunnableLevels())
    {
        SCOPED_TRACE(lc.name);
        FftHolder fft(lc.level, 16, 1, CvynfFFT_If::kCustom);
        EXPECT_EQ(fft->GetWindow(nullptr), 16);
        std::vector<float> x(16, 1.0f), s(16, 5.0f);
        fft->Forward(s.data(), x.data());
        for (float v : s)
            EXPECT_EQ(v, 0.0f);
        fft->SetWindow(x.data());
        fft->Forward(s.data(), x.data());
        EXPECT_EQ(s[0], 16.0f);
        fft->SetWindow(nullptr);
        fft->Forward(s.data(), x.data());
        EXPECT_EQ(s[0], 0.0f);
    }
}

TEST(RealFft, WindowValuesForBlockLengthFour)
{
    struct Row
    {
        int type;
        float w[4];
    };
    const Row rows[] = {
        {CvynfFFT_If::kRectangular, {1.0f, 1.0f, 1.0f, 1.0f}},
        {CvynfFFT_If::kSine, {0.5877853f, 0.9510565f, 0.9510565f, 0.5877853f}},
        {CvynfFFT_If::kHann, {0.3454915f, 0.9045085f, 0.9045085f, 0.3454915f}},
        {CvynfFFT_If::kHamming, {0.08f, 0.77f, 0.77f, 0.08f}},
        {CvynfFFT_If::kBlackman, {0.0f, 0.63f, 0.63f, 0.0f}},
        {CvynfFFT_If::kTriangular, {0.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.0f}},
        {CvynfFFT_If::kTriangularSquared, {0.0f, 4.0f / 9.0f, 4.0f / 9.0f, 0.0f}},
        {CvynfFFT_If::kCustom, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("window type " + std::to_string(row.type));
        FftHolder fft(kVynfLevelGeneric, 4, 1, row.type);
        float w[4];
        fft->GetWindow(w);
        for (int i = 0; i < 4; ++i)
        {
            // Within an ulp or two (the C runtime's cos may differ by one),
            // absolute near zero where Blackman rounds to about 1e-8.
            const float tol = std::max(2.0f * std::nextafter(std::fabs(row.w[i]), 2.0f) - 2.0f * std::fabs(row.w[i]), 1e-7f);
            EXPECT_NEAR(w[i], row.w[i], tol) << "index " << i;
        }
    }
    // Every type is symmetric at an even block length, up to the float
    // rounding of the sine and cosine arguments (a few ulp).
    for (int type = 0; type < 8; ++type)
    {
        // Types 0 to 7 are every value CreateFft accepts; 8 and -1 are rejected in the argument
        // table.
        FftHolder fft(kVynfLevelGeneric, 8, 1, type);
        float w[8];
        fft->GetWindow(w);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(w[i], w[7 - i], 1e-6f) << "type " << type << " index " << i;
    }
}

// Accepted arguments: blockLength a power of two of at least 4, zeroPad a power of two of at least
// 1, window type 0 to 7, and blockLength·zeroPad at most 2^30. 2^16·2^15 = 2^31 is too large, and
// 2^30·2 does not fit in int.
TEST(RealFft, CreateFftArgumentTable)
{
    struct Row
    {
        int blockLength, zeroPad, windowType, expected;
        const char* why;
    };
    const Row rows[] = {
        {6, 1, 0, kVynErrInvalidArgument, "not a power of two"},
        {12, 1, 0, kVynErrInvalidArgument, "multiple of 4 but not a power of two"},
        {0, 1, 0, kVynErrInvalidArgument, "empty block"},
        {-8, 1, 0, kVynErrInvalidArgument, "negative block"},
        {2, 1, 0, kVynErrInvalidArgument, "below the smallest transform"},
        {8, 0, 0, kVynErrInvalidArgument, "no zero-padding factor"},
        {8, 3, 0, kVynErrInvalidArgument, "zero-padding not a power of two"},
        {8, 1, 8, kVynErrInvalidArgument, "window type past the last"},
        {8, 1, -1, kVynErrInvalidArgument, "negative window type"},
        {1 << 16, 1 << 15, 0, kVynErrInvalidArgument, "product above 2^30"},
        {1 << 30, 2, 0, kVynErrInvalidArgument, "product overflows int"},
        {4, 1, 0, kVynErrNone, "smallest transform"},
        {4096, 1, 4, kVynErrNone, "a typical frame"},
        {512, 2, 2, kVynErrNone, "zero-padded to 1024"},
    };
    for (const LevelCase& lc : RunnableLevels())
    {
        const VynfFunctionTable& t = LevelTable(lc.level);
        // A null output pointer is refused before any allocation.
        EXPECT_EQ(t.CreateFft(nullptr, 8, 1, 0), kVynErrInvalidArgument);
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(lc.name) + ": " + row.why);
            static char stale;
            // Starting from a non-null address checks that a failing CreateFft writes nullptr
            // instead of leaving the old value.
            CvynfFFT_If* fft = reinterpret_cast<CvynfFFT_If*>(&stale); // must be cleared
            EXPECT_EQ(t.CreateFft(&fft, row.blockLength, row.zeroPad, row.windowType), row.expected);
            if (row.expected != kVynErrNone)
            {
                EXPECT_EQ(fft, nullptr);
                continue;
            }
            ASSERT_NE(fft, nullptr);
            EXPECT_EQ(fft->blockLength, row.blockLength);
            EXPECT_EQ(fft->fftLength, row.blockLength * row.zeroPad);
            // A new object has no error flags set, and DestroyFft also nulls the caller's pointer.
            EXPECT_EQ(fft->errorFlags, 0);
            EXPECT_EQ(t.DestroyFft(&fft), kVynErrNone);
            EXPECT_EQ(fft, nullptr);
        }
    }
}

// Each level's DestroyFft must refuse objects made by the other levels and leave the pointer
// alone. The object must still work afterwards. Null buffers, a null object pointer and a null
// pointer-to-pointer are all refused.
TEST(RealFft, DestroyFftRefusesNullAndObjectsOfOtherLevels)
{
    const std::vector<LevelCase> levels = RunnableLevels();
    for (const LevelCase& maker : levels)
    {
        CvynfFFT_If* fft = nullptr;
        ASSERT_EQ(LevelTable(maker.level).CreateFft(&fft, 16, 1, 0), kVynErrNone);
        for (const LevelCase& other : levels)
        {
            if (other.level == maker.level)
                continue;
            SCOPED_TRACE(std::string(maker.name) + " object to " + other.name);
            // The copy goes to the foreign table, so fft still holds the object for the final
            // DestroyFft even if the copy were cleared.
            CvynfFFT_If* copy = fft;
            EXPECT_EQ(LevelTable(other.level).DestroyFft(&copy), kVynErrInvalidArgument);
            EXPECT_EQ(copy, fft);
        }
        // Still alive and usable.
        std::vector<float> x(16, 1.0f), s(16);
        EXPECT_EQ(fft->Forward(s.data(), x.data()), kVynErrNone);
        EXPECT_EQ(s[0], 16.0f);
        EXPECT_EQ(fft->Forward(nullptr, x.data()), kVynErrInvalidArgument);
        EXPECT_EQ(fft->Inverse(s.data(), nullptr), kVynErrInvalidArgument);
        EXPECT_EQ(LevelTable(maker.level).DestroyFft(&fft), kVynErrNone);
        CvynfFFT_If* none = nullptr;
        EXPECT_EQ(LevelTable(maker.level).DestroyFft(&none), kVynErrInvalidArgument);
        EXPECT_EQ(LevelTable(maker.level).DestroyFft(nullptr), kVynErrInvalidArgument);
    }
}

// CreateCcf's length is the smallest power of two of at least 2n, and it must be between 4 and
// 2^30. n = 100 gives 200, rounded to 256. n = 1 gives 2, which has no transform. 2^29+1 gives
// 2^30+2, which rounds to 2^31.
TEST(CrossCorrelation, CreateRefusesSizesWithoutATransformAndDestroyRefusesNull)
{
    const VynfFunctionTable& t = LevelTable(kVynfLevelGeneric);
    struct Row
    {
        int n, expected, length;
        const char* why;
    };
    const Row rows[] = {
        {0, kVynErrInvalidArgument, 0, "no length"},
        {-3, kVynErrInvalidArgument, 0, "negative length"},
        {1, kVynErrInvalidArgument, 0, "length 2 has no transform"},
        {(1 << 29) + 1, kVynErrInvalidArgument, 0, "2n rounds above 2^30"},
        {2, kVynErrNone, 4, "smallest"},
        {100, kVynErrNone, 256, "rounded up to a power of two >= 2n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.why);
        static char stale;
        CvynfCcf_If* ccf = reinterpret_cast<CvynfCcf_If*>(&stale); // must be cleared
        EXPECT_EQ(t.CreateCcf(&ccf, row.n, 7), row.expected);
        if (row.expected != kVynErrNone)
        {
            EXPECT_EQ(ccf, nullptr);
            continue;
        }
        ASSERT_NE(ccf, nullptr);
        EXPECT_EQ(ccf->length, row.length);
        // The third argument is stored unchanged in param. A successful create also allocates the
        // inner FFT and the first buffer.
        EXPECT_EQ(ccf->param, 7);
        EXPECT_NE(ccf->fft, nullptr);
        EXPECT_NE(ccf->buffers[0], nullptr);
        EXPECT_EQ(t.DestroyCcf(&ccf), kVynErrNone);
        EXPECT_EQ(ccf, nullptr);
    }
    CvynfCcf_If* none = nullptr;
    EXPECT_EQ(t.DestroyCcf(&none), kVynErrInvalidArgument);
    EXPECT_EQ(t.DestroyCcf(nullptr), kVynErrInvalidArgument);
    EXPECT_EQ(t.CreateCcf(nullptr, 4, 0), kVynErrInvalidArgument);
}
