// Band onset and periodicity analysis: the autocorrelation, the band windows,
// peak picking, comb lags, period and phase of periodic curves, and the tempo
// estimator built on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "DrumPatternSynth.h"
#include "beattracker/CAutocorrelation.h"
#include "beattracker/CDaLoopa.h"
#include "beattracker/COnset.h"
#include "beattracker/PulsorParts.h"
#include "vectorlib/vynf.h"

namespace
{

// Compares every lag of Process against a direct sum done in double precision. The tolerance is
// 1e-4 of length times the zero-lag sum, which no lag's magnitude can exceed. The sizes include
// two that are not powers of two.
TEST(Autocorrelation, MatchesTheDirectSumScaledByTheFftLength)
{
    for (int n : {37, 100, 4126})
    {
        SCOPED_TRACE(n);
        std::mt19937 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> x(static_cast<size_t>(n));
        for (auto& v : x)
            v = dist(rng);
        // Twice the value from vynfNextPowerOfTwo, so a zero-padded signal of n samples has room
        // for lags up to n - 1 without wrapping. The expected values are scaled by this same
        // length.
        const int length = 2 * vynfNextPowerOfTwo(n);
        CAutocorrelation* ac = nullptr;
        ASSERT_EQ(CAutocorrelation::CreateInstance(&ac, length), 0);
        std::vector<float> out(static_cast<size_t>(length));
        ac->Process(x.data(), out.data(), n);

        double zeroLag = 0.0;
        for (int t = 0; t < n; ++t)
            zeroLag += static_cast<double>(x[t]) * x[t];
        for (int tau = 0; tau < n; ++tau)
        {
            double sum = 0.0;
            for (int t = 0; t + tau < n; ++t)
                sum += static_cast<double>(x[t]) * x[t + tau];
            // The transform leaves the sum multiplied by the FFT length, so the reference is
            // scaled by length before comparing.
            EXPECT_NEAR(out[tau], length * sum, 1e-4 * length * zeroLag) << "lag " << tau;
        }
        CAutocorrelation::DestroyInstance(&ac);
    }
}

// A length of 2 is refused with a non-zero code, yet an object is still handed out. Process on
// that object returns 0, and DestroyInstance resets the pointer to null.
TEST(Autocorrelation, RefusedLengthLeavesAnObjectWithoutTransform)
{
    CAutocorrelation* ac = nullptr;
    EXPECT_NE(CAutocorrelation::CreateInstance(&ac, 2), 0);
    ASSERT_NE(ac, nullptr);
    EXPECT_FALSE(ac->HasFft());
    float x[2] = {1.0f, 2.0f};
    EXPECT_EQ(ac->Process(x, x, 1), 0);
    CAutocorrelation::DestroyInstance(&ac);
    EXPECT_EQ(ac, nullptr);
}

// Expected bins for the bands at about 21.53 Hz per bin. Band 7 is expected to get the same window
// as band 2.
TEST(BandOnset, BandWindowsAt44100HzWith2048PointFrames)
{
    struct Case
    {
        int band;
        int first;
        int end;
    };
    const float binHz = 44100.0f / 2048.0f;
    // band -> first bin, one past the last bin
    for (const Case& c : {Case{0, 0, 10}, Case{1, 36, 103}, Case{2, 185, 698}, Case{7, 185, 698}})
    {
        COnset onset(c.band, binHz, 4, 16);
        EXPECT_EQ(onset.GetBinStart(), c.first) << "band " << c.band;
        EXPECT_EQ(onset.GetBinEnd(), c.end) << "band " << c.band;
    }
}

// Each case fills lags and values one slot past the curve with -7, and FindPeaks must return the
// expected count. Each reported value must be the curve's sample at the reported lag.
TEST(BandOnset, FindPeaksTakesMaximaAfterTheFirstMinimum)
{
    struct Case
    {
        std::vector<float> x;
        std::vector<int> lags;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{}, {}, "an empty curve has no peak"},
        {{1.0f, 2.0f}, {}, "two values cannot hold a peak"},
        {{0.0f, 1.0f, 0.0f}, {}, "three values have no minimum before a peak"},
        {{0, 1, 0, 2, 0, 3, 0}, {3, 5}, "the peak before the first minimum is skipped"},
        {{5, 4, 3, 2, 1, 0}, {}, "a falling curve has none"},
        {{0, 0, 0, 0, 0}, {}, "a flat curve has none"},
        {{3, 2, 1, 2, 1, 2, 1}, {3, 5}, "a minimum at index 2 starts the search"},
    };
    for (const Case& c : cases)
    {
        const int n = static_cast<int>(c.x.size());
        std::vector<int> lags(c.x.size() + 1, -7);
        std::vector<float> values(c.x.size() + 1, -7.0f);
        // The return value is the number of peaks written; only that many slots are checked.
        const int count = COnset::FindPeaks(lags.data(), n, c.x.data(), values.data());
        ASSERT_EQ(count, static_cast<int>(c.lags.size())) << c.why;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(lags[i], c.lags[i]) << c.why;
            EXPECT_EQ(values[i], c.x[static_cast<size_t>(lags[i])]) << c.why;
        }
    }
}

// Multiples of the lag that stay below the frame count, e.g. 20 in 100 frames gives 20, 40, 60 and
// 80 but not 100. Above 25 the cases add fractions that divide evenly: 60 adds 20 and 30, 26 adds
// 13, and 50 adds only 25. A negative lag gives nothing.
TEST(BandOnset, CombLagsAddFractionsOnlyAbove25)
{
    struct Case
    {
        int lag;
        int frames;
        std::vector<int> lags;
    };
    for (const Case& c : {Case{20, 100, {20, 40, 60, 80}}, Case{50, 200, {25, 50, 100, 150}},
                          Case{60, 200, {20, 30, 60, 120, 180}}, Case{25, 60, {25, 50}}, Case{26, 60, {13, 26, 52}},
                          Case{-1, 100, {}}})
    {
        std::vector<int> out(static_cast<size_t>(c.frames), 0);
        // The output capacity equals the frame count; the vector is then cut to the returned
        // count.
        const int count = COnset::CombLags(c.lag, c.frames, out.data(), c.frames);
        out.resize(static_cast<size_t>(count));
        EXPECT_EQ(out, c.lags) << "lag " << c.lag;
    }
}

// Noise uniform in [0, noiseLevel) plus 1 at shift, shift + period, and so on.
std::vector<float> PulseTrain(int n, int period, int shift, float noiseLevel, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, noiseLevel);
    std::vector<float> curve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        curve[static_cast<size_t>(i)] = dist(rng) + ((i - shift) % period == 0 && i >= shift ? 1.0f : 0.0f);
    return curve;
}

TEST(BandOnset, PeriodAndPhaseOfAPulseTrain)
{
    struct Case
    {
        int period;
        int shift;
    };
    for (const Case& c : {Case{43, 17}, Case{20, 9}, Case{50, 31}})
    {
        const int n = 1000;
        const std::vector<float> curve = PulseTrain(n, c.period, c.shift, 0.05f, 7u);
        COnset onset(0, 21.5f, 4, n);
        // Analyse is expected to return a ratio above 1 for a clear pulse train. After it,
        // GetPeriod is in frames until ScaleToSamples converts it.
        const float ratio = onset.Analyse(curve.data());
        EXPECT_EQ(onset.GetPeriod(), c.period);
        EXPECT_GT(ratio, 1.0f) << "period " << c.period;
        EXPECT_EQ(onset.GetPhase(curve.data()), c.shift) << "period " << c.period;

        // In samples: phase and period scale by the hop; the result is the
        // longest whole number of periods after the phase.
        const int hop = 256;
        const int total = n * hop;
        // Traced for period 43 and shift 17: the period becomes 11008 and the phase 4352. 256000 -
        // 4352 holds 22 whole periods, so 242176 is expected. 242176 + 11008 exceeds 251648, as
        // the last check needs.
        const int whole = onset.ScaleToSamples(total, hop);
        EXPECT_EQ(onset.GetPeriod(), c.period * hop);
        EXPECT_EQ(onset.GetPhaseValue(), c.shift * hop);
        EXPECT_EQ(whole % (c.period * hop), 0);
        EXPECT_LE(whole, total);
        EXPECT_GT(whole + c.period * hop, total - c.shift * hop);
    }
}

TEST(BandOnset, ScaleToSamplesWithPhaseZeroFitsWholePeriods)
{
    // With zero noise the curve is exactly 1 every 40 frames from frame 0.
    const std::vector<float> curve = PulseTrain(400, 40, 0, 0.0f, 1u);
    COnset onset(0, 21.5f, 4, 400);
    onset.Analyse(curve.data());
    ASSERT_EQ(onset.GetPeriod(), 40);
    // Phase stays 0 without GetPhase: 10000 samples hold 2 periods of 4000.
    EXPECT_EQ(onset.ScaleToSamples(10000, 100), 8000);
}

// Degenerate curves must leave the period at -1, the phase at 0 and the ratio finite. The
// zero-frame case still passes a one-element curve so the pointer is valid.
TEST(BandOnset, CurvesWithoutPeriodDoNotReadOutOfBounds)
{
    struct Case
    {
        int frames;
        std::vector<float> curve;
        const char* why;
    };
    const std::vector<Case> cases = {
        {1, {1.0f}, "one frame leaves no lag to test (the transform is refused)"},
        {0, {0.0f}, "no frame at all"},
        {64, std::vector<float>(64, 0.0f), "silence has no peak"},
        {64, std::vector<float>(64, 1.0f), "a constant curve has a falling autocorrelation"},
    };
    for (const Case& c : cases)
    {
        COnset onset(1, 21.5f, 4, c.frames);
        const float ratio = onset.Analyse(c.curve.data());
        EXPECT_TRUE(std::isfinite(ratio)) << c.why;
        EXPECT_EQ(onset.GetPeriod(), -1) << c.why;
        EXPECT_EQ(onset.GetPhase(c.curve.data()), 0) << c.why;
    }
}

TEST(BandOnset, FrameFluxIsZeroWhileTheHistoryFills)
{
    const float binHz = 44100.0f / 2048.0f;
    COnset onset(0, binHz, 4, 10);
    std::vector<float> quiet(1024, 0.0f);
    std::vector<float> loud(1024, 0.0f);
    // Bins 0 to 11 get 1, 2, 3 repeating, covering band 0's bins 0 to 9 and two bins past them.
    for (int k = 0; k < 12; ++k)
        loud[static_cast<size_t>(k)] = 1.0f + static_cast<float>(k % 3);
    EXPECT_EQ(onset.FrameFlux(loud.data(), 1), 0.0f);
    EXPECT_EQ(onset.FrameFlux(quiet.data(), 2), 0.0f);
    EXPECT_EQ(onset.FrameFlux(quiet.data(), 3), 0.0f);
    // A rise over two frames above the spectrum two frames back counts.
    EXPECT_EQ(onset.FrameFlux(loud.data(), 4), 0.0f); // the frame before was quiet
    // Frame 5 is loud like frame 4, while frame 3 two frames back was quiet, so its flux is
    // positive.
    EXPECT_GT(onset.FrameFlux(loud.data(), 5), 0.0f);
}

// The band count expected per sample rate, from three at 44100 and 30000 Hz down to none at 300
// Hz. Creation must still succeed at 300 Hz.
TEST(TempoEstimator, BandCountFollowsTheNyquistFrequency)
{
    struct Case
    {
        int sampleRate;
        int bands;
    };
    for (const Case& c : {Case{44100, 3}, Case{30000, 3}, Case{22050, 2}, Case{8000, 2}, Case{4000, 1}, Case{300, 0}})
    {
        CDaLoopa* e = nullptr;
        ASSERT_EQ(CDaLoopa::CreateInstance(&e, 3, 2048, 256, 20000, c.sampleRate), 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetNumBands(), c.bands) << c.sampleRate << " Hz";
        DeleteInstance(e);
    }
}

TEST(TempoEstimator, RefusesUnusableFrames)
{
    CDaLoopa* e = nullptr;
    // A frame of 1000, a hop of 0 and a null output pointer are each refused; after the first
    // refusal the pointer stays null.
    EXPECT_EQ(CDaLoopa::CreateInstance(&e, 3, 1000, 256, 20000, 44100), kVynErrInvalidArgument);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(CDaLoopa::CreateInstance(&e, 3, 2048, 0, 20000, 44100), kVynErrInvalidArgument);
    EXPECT_EQ(CDaLoopa::CreateInstance(nullptr, 3, 2048, 256, 20000, 44100), kVynErrInvalidArgument);
}

TEST(TempoEstimator, SilenceAndShortAudioGiveNoTempo)
{
    // Four seconds of silence, exactly one 2048-sample frame, and fewer samples than one frame all
    // yield tempo 0.
    for (int samples : {44100 * 4, 2048, 100})
    {
        std::vector<float> audio(static_cast<size_t>(samples), 0.0f);
        CDaLoopa* e = nullptr;
        ASSERT_EQ(CDaLoopa::CreateInstance(&e, 3, 2048, 256, samples, 44100), 0);
        e->Analyse(audio.data());
        EXPECT_EQ(e->GetTempo(), 0.0f) << samples;
        DeleteInstance(e);
    }
}

TEST(TempoEstimator, DrumLoopTempoIsFoundUpToAnOctave)
{
    struct Case
    {
        double bpm;
        int beatsPerBar;
    };
    // The 90 BPM loop is in three, so its bar rate is 30 BPM.
    for (const Case& c : {Case{100.0, 4}, Case{120.0, 4}, Case{90.0, 3}})
    {
        drumsynth::Options o;
        o.bpm = c.bpm;
        o.beatsPerBar = c.beatsPerBar;
        o.channels = 1;
        o.seconds = 24.0;
        const auto audio = drumsynth::Render(o);
        const int n = static_cast<int>(audio[0].size());
        CDaLoopa* e = nullptr;
        ASSERT_EQ(CDaLoopa::CreateInstance(&e, 3, 2048, 256, n, o.sampleRate), 0);
        e->Analyse(audio[0].data());
        const float t = e->GetTempo();
        DeleteInstance(e);
        // Folded into [50, 180]: an octave of the beat or, where the kick
        // marks only the bar, of the bar rate.
        auto octaveError = [&](double truth) {
            const double ratio = t / truth;
            return std::fabs(ratio / std::pow(2.0, std::round(std::log2(ratio))) - 1.0);
        };
        // Passes when the tempo matches the beat or the bar rate up to octaves; 90 BPM in three
        // accepts 60, an octave of the 30 BPM bar rate.
        EXPECT_LT(std::min(octaveError(c.bpm), octaveError(c.bpm / c.beatsPerBar)), 0.02)
            << c.bpm << " BPM gave " << t;
        EXPECT_GE(t, 50.0f);
        EXPECT_LE(t, 180.0f);
    }
}

} // namespace
