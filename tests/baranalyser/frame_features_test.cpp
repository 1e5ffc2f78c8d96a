// The three frame features against double-precision references built from
// their definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "baranalyser/LogBassEnergy.h"
#include "baranalyser/MFCC.h"
#include "baranalyser/RMS.h"

namespace
{
// A bin is 11025 / 2 / 2048 ≈ 2.692 Hz wide; kBins is half of kFrame.
constexpr int kFrame = 4096;
constexpr int kBins = 2048;
constexpr double kRate = 11025.0;
constexpr double kPi = 3.14159265358979323846;

// The filter edges and weights of the cepstrum, in double.
struct ReferenceFilterbank
{
    // weights[i][j] is the weight of bin j in filter i; lower, centre and upper hold filter i's
    // edges in Hz.
    std::vector<std::vector<double>> weights;
    std::vector<double> lower, centre, upper;

    // The 42 edges are 13 linear ones 66.666664 apart, then 29 that each grow by a factor of
    // 1.0711703. Filter i uses edges i, i + 1 and i + 2. With divisor 4, edges[0] is 33.333,
    // lower[0] is 8.333, and centre[0] is 100 / 4 = 25.
    explicit ReferenceFilterbank(double divisor)
    {
        double edges[42];
        const double first = 133.3333 / divisor;
        for (int k = 0; k <= 12; ++k)
            edges[k] = first + k * 66.666664;
        for (int m = 1; m <= 29; ++m)
            edges[12 + m] = edges[12] * std::pow(1.0711703, m);
        weights.assign(40, std::vector<double>(kBins, 0.0));
        for (int i = 0; i < 40; ++i)
        {
            const double lo = edges[i] / divisor, ce = edges[i + 1] / divisor, up = edges[i + 2] / divisor;
            lower.push_back(lo);
            centre.push_back(ce);
            upper.push_back(up);
            // A triangle of base up − lo and height 2 / (up − lo) has an area of exactly 1, which
            // the filter test checks.
            const double height = 2.0 / (up - lo);
            for (int j = 0; j < kBins; ++j)
            {
                // Bin frequency in Hz. The lower edge is excluded, the centre is included on the
                // rising side, and the upper edge is excluded.
                const double f = j * (kRate / 2.0) / kBins;
                if (lo < f && f <= ce)
                    weights[i][j] = height * (f - lo) / (ce - lo);
                else if (ce < f && f < up)
                    weights[i][j] = height * (up - f) / (up - ce);
            }
        }
    }

    std::vector<double> Cepstrum(const std::vector<double>& magnitudes) const
    {
        std::vector<double> energy(40, 0.0);
        for (int i = 0; i < 40; ++i)
        {
            double sum = 0.0;
            for (int j = 0; j < kBins; ++j)
                sum += magnitudes[static_cast<size_t>(j)] * weights[static_cast<size_t>(i)][static_cast<size_t>(j)];
            // A zero filter energy gives 0 instead of minus infinity, so silence yields all-zero
            // coefficients.
            energy[static_cast<size_t>(i)] = sum > 0.0 ? std::log10(sum) : 0.0;
        }
        std::vector<double> coefficients(26, 0.0);
        for (int c = 0; c < 26; ++c)
        {
            double sum = 0.0;
            for (int j = 0; j < 40; ++j)
                sum += energy[static_cast<size_t>(j)] * Dct(c, j);
            coefficients[static_cast<size_t>(c)] = sum;
        }
        return coefficients;
    }

    // An orthonormal DCT-II over the 40 log energies. For c = 0 the scale is sqrt(1/40) ≈ 0.15811,
    // the value the transform test expects in every entry of row 0.
    static double Dct(int c, int j)
    {
        const double scale = c == 0 ? std::sqrt(1.0 / 40.0) : std::sqrt(2.0 / 40.0);
        return scale * std::cos(kPi * c * (2 * j + 1) / 80.0);
    }
};

std::vector<float> ToFloat(const std::vector<double>& v)
{
    return std::vector<float>(v.begin(), v.end());
}

TEST(FrameFeatures, RmsIsTenLog10OfTheRootMeanSquare)
{
    struct Case
    {
        const char* name;
        std::vector<double> samples;
    };
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<Case> cases;
    cases.push_back({"silence", std::vector<double>(kFrame, 0.0)});
    cases.push_back({"constant 0.25", std::vector<double>(kFrame, 0.25)});
    cases.push_back({"constant -0.5", std::vector<double>(kFrame, -0.5)});
    std::vector<double> sine(kFrame), white(kFrame);
    for (int i = 0; i < kFrame; ++i)
    {
        sine[static_cast<size_t>(i)] = 0.8 * std::sin(2.0 * kPi * 37.0 * i / kFrame);
        white[static_cast<size_t>(i)] = noise(rng);
    }
    cases.push_back({"sine of amplitude 0.8", sine});
    cases.push_back({"white noise", white});

    RMS rms(kFrame, static_cast<float>(kRate));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double sum = 0.0;
        for (double x : c.samples)
            sum += x * x;
        // For example, constant 0.25 has an RMS of 0.25, which gives 10·log10(0.25) ≈ −6.02.
        // Silence is expected to give 0.
        const double expected = sum == 0.0 ? 0.0 : 10.0 * std::log10(std::sqrt(sum / kFrame));
        const std::vector<float> input = ToFloat(c.samples);
        EXPECT_EQ(rms.Process(input.data(), kFrame), 0);
        // A sentinel, so a GetValues call that writes nothing fails the comparison.
        float value = -99.0f;
        rms.GetValues(&value);
        // The tolerance is absolute (1e-5) near zero and relative for larger values.
        EXPECT_NEAR(value, expected, 1e-5 * std::max(1.0, std::fabs(expected)));
    }
    const std::vector<float> constant(kFrame, 0.25f);
    rms.Process(constant.data(), kFrame);
    EXPECT_NEAR(rms.value, 10.0 * std::log10(0.25), 1e-5);
}

TEST(FrameFeatures, BassEnergySumsTheFifteenLowestBins)
{
    LogBassEnergy bass(kBins, static_cast<float>(kRate));
    // Bins 0 to 14 reach 14 × 2.692 ≈ 37.7 Hz; bin 15 lies at 40.4 Hz.
    EXPECT_EQ(bass.topBin, 14);

    std::vector<float> spectrum(kBins, 0.0f);
    bass.Process(spectrum.data(), kBins);
    EXPECT_EQ(bass.value, 0.0f) << "silence gives 0, not minus infinity";

    for (int j = 0; j <= 14; ++j)
        spectrum[static_cast<size_t>(j)] = 1.0f;
    bass.Process(spectrum.data(), kBins);
    // Fifteen bins of 1 sum to 15, and 2·log10(15) ≈ 2.3522, so the value is twice the log10 of
    // the band sum.
    EXPECT_NEAR(bass.value, 2.3522, 1e-4);

    spectrum[15] = 1000.0f;
    bass.Process(spectrum.data(), kBins);
    EXPECT_NEAR(bass.value, 2.0 * std::log10(15.0), 1e-5) << "bin 15 (40.4 Hz) is outside the band";
}

TEST(FrameFeatures, CosineTransformIsOrthonormal)
{
    MFCC mfcc(kBins, 4.0f, static_cast<float>(kRate));
    for (int j = 0; j < 40; ++j)
        EXPECT_NEAR(mfcc.dct.rows[0][j], 0.15811, 1e-5);
    for (int a = 0; a < 26; ++a)
        for (int b = a; b < 26; ++b)
        {
            double dot = 0.0;
            for (int j = 0; j < 40; ++j)
                dot += static_cast<double>(mfcc.dct.rows[a][j]) * mfcc.dct.rows[b][j];
            // The Gram matrix of the 26 rows must be the identity: unit length, and zero dot
            // product between different rows.
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-6) << a << " " << b;
        }
}

TEST(FrameFeatures, FiltersMatchTheirDefinitionAndHaveUnitArea)
{
    MFCC mfcc(kBins, 4.0f, static_cast<float>(kRate));
    const ReferenceFilterbank reference(4.0);
    EXPECT_NEAR(reference.lower[0], 8.333, 1e-3);
    EXPECT_NEAR(reference.centre[0], 25.0, 1e-3);
    EXPECT_NEAR(reference.upper[39], 1529.876, 1e-2);
    const double binHz = kRate / 2.0 / kBins;
    for (int i = 0; i < 40; ++i)
    {
        double area = 0.0;
        for (int j = 0; j < kBins; ++j)
        {
            const float w = mfcc.filterbank.rows[i][j];
            const double f = j * binHz;
            area += w * binHz;
            ASSERT_NEAR(w, reference.weights[static_cast<size_t>(i)][static_cast<size_t>(j)], 1e-4) << i << " " << j;
            // Bins more than 1e-3 Hz outside a filter's edges must have a weight of exactly 0.
            if (f <= reference.lower[static_cast<size_t>(i)] - 1e-3 || f >= reference.upper[static_cast<size_t>(i)] + 1e-3)
                ASSERT_EQ(w, 0.0f) << "outside the filter " << i;
        }
        // The area is a rectangle sum of weight × bin width. The tolerance allows for the lowest
        // filters, such as filter 0 (8.3 to 41.7 Hz), which span only about a dozen bins.
        EXPECT_NEAR(area, 1.0, 0.03) << "filter " << i;
    }
}

TEST(FrameFeatures, CepstrumMatchesTheReference)
{
    struct Case
    {
        const char* name;
        std::vector<double> magnitudes;
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    std::vector<Case> cases;
    cases.push_back({"silence", std::vector<double>(kBins, 0.0)});
    std::vector<double> peaks(kBins, 0.0);
    peaks[40] = 1.0;   // 108 Hz
    peaks[200] = 0.3;  // 538 Hz
    peaks[500] = 0.05; // 1346 Hz
    cases.push_back({"three sine peaks", peaks});
    std::vector<double> white(kBins);
    for (double& m : white)
        m = level(rng);
    cases.push_back({"noise", white});
    std::vector<double> flat(kBins, 0.01);
    cases.push_back({"flat spectrum", flat});

    MFCC mfcc(kBins, 4.0f, static_cast<float>(kRate));
    const ReferenceFilterbank reference(4.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The reference repeats the filterbank, log10 and DCT in double precision, so the 2e-4
        // tolerance covers only float rounding.
        const std::vector<double> expected = reference.Cepstrum(c.magnitudes);
        const std::vector<float> input = ToFloat(c.magnitudes);
        EXPECT_EQ(mfcc.Process(input.data(), kBins), 0);
        float values[26];
        mfcc.GetValues(values);
        for (int k = 0; k < 26; ++k)
            EXPECT_NEAR(values[k], expected[static_cast<size_t>(k)], 2e-4) << "coefficient " << k;
    }
}
} // namespace
