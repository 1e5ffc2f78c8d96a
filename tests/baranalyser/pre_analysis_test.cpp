// The analyser's life cycle and its pre-analysis: codes, frames independent of
// block lengths, frame times at the true input rate, and the feature pipeline
// of one frame against a double-precision reference.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "BarTestSupport.h"
#include "baranalyser/Quentor.h"
#include "baranalyser/QuentorResultIf.h"

namespace
{
using bartest::Analyser;
constexpr double kPi = 3.14159265358979323846;

const vynquentor::Quentor& Impl(const Analyser& a)
{
    return *dynamic_cast<const vynquentor::Quentor*>(a.q);
}

// Each channel c is a sine at 110 + 50c Hz (over a 44.1 kHz time base) plus uniform noise of
// ±0.05. The fixed seed makes equal arguments yield identical samples, which the block-length test
// needs when it feeds two analysers the same stream.
std::vector<std::vector<float>> Stream(int channels, int length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<std::vector<float>> s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                0.3f * static_cast<float>(std::sin(2.0 * kPi * (110.0 + 50.0 * c) * i / 44100.0)) + 0.1f * noise(rng);
    return s;
}

TEST(QuentorLifecycle, CreationChecksItsArguments)
{
    struct Case
    {
        float rate;
        int channels;
        int code;
        const char* why;
    };
    // The rate must be finite and positive, and the channel count must lie between 1 and 64.
    const Case cases[] = {
        {44100.0f, 2, 0, "a stereo file"},
        {48000.0f, 1, 0, "mono at 48 kHz"},
        {0.0f, 2, kQuentorErrInvalidArgument, "no rate"},
        {-44100.0f, 2, kQuentorErrInvalidArgument, "a negative rate"},
        {std::numeric_limits<float>::quiet_NaN(), 2, kQuentorErrInvalidArgument, "a NaN rate"},
        {std::numeric_limits<float>::infinity(), 2, kQuentorErrInvalidArgument, "an infinite rate"},
        {44100.0f, 0, kQuentorErrInvalidArgument, "no channel"},
        {44100.0f, 64, 0, "64 channels, the most a file may have"},
        {44100.0f, 65, kQuentorErrInvalidArgument, "65 channels: two blocks of 16384 floats each would follow"},
        {44100.0f, 32767, kQuentorErrInvalidArgument, "a header's absurd channel count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Analyser a(c.rate, c.channels);
        EXPECT_EQ(a.code, c.code);
        // Even a refused creation leaves an instance behind, and the Analyser wrapper holds it.
        ASSERT_NE(a.q, nullptr) << "the instance is kept for the caller to destroy";
        // A failed instance answers every call with a refusal code and does nothing.
        if (c.code != 0)
        {
            float* none[2] = {nullptr, nullptr};
            EXPECT_EQ(a->PreProcess(none, 0), kQuentorErrNotReady);
            EXPECT_EQ(a->FinishPreAnalysis(), kQuentorErrNotReady);
            EXPECT_EQ(a->Process(nullptr), kQuentorErrNotPreAnalysed);
            EXPECT_EQ(a->GetResult(nullptr), kQuentorErrNotReady);
            const int block[3] = {0, 0, 0};
            // Three zero ints make exactly 12 bytes, a header-sized block.
            EXPECT_EQ(a->SetPreAnalysisData(block, 12), kQuentorErrNotReady);
        }
    }
    QuentorIf* none = nullptr;
    // DestroyInstance refuses both a pointer to a null instance and a null pointer-to-pointer;
    // CreateInstance refuses a null out-parameter.
    EXPECT_EQ(QuentorIf::DestroyInstance(&none), kQuentorErrInvalidArgument);
    EXPECT_EQ(QuentorIf::DestroyInstance(nullptr), kQuentorErrInvalidArgument);
    EXPECT_EQ(QuentorIf::CreateInstance(nullptr, 44100.0f, 2), kQuentorErrInvalidArgument);
}

TEST(QuentorLifecycle, VersionParts)
{
    // Parts 0 to 4 have fixed values, and part −1, outside that range, answers 0.
    const int expected[][2] = {{0, 1}, {1, 0}, {2, 0}, {3, -1}, {4, 0}, {-1, 0}};
    for (const auto& e : expected)
        EXPECT_EQ(QuentorIf::GetVersion(e[0]), e[1]) << "part " << e[0];
}

TEST(QuentorLifecycle, CallsOutOfOrderAreRefusedWithoutEffect)
{
    Analyser a;
    ASSERT_EQ(a.code, 0);
    const auto s = Stream(2, 20000, 1);
    // PreProcess takes non-const channel pointers, hence the const_cast on the stream's data.
    float* ch[2] = {const_cast<float*>(s[0].data()), const_cast<float*>(s[1].data())};
    float* withNull[2] = {ch[0], nullptr};

    // A negative length, a null channel array and a single null channel pointer are all invalid.
    // The checks that follow show none of them started the analysis: count 0, size 0, phase −1.
    EXPECT_EQ(a->PreProcess(ch, -1), kQuentorErrInvalidArgument);
    EXPECT_EQ(a->PreProcess(nullptr, 100), kQuentorErrInvalidArgument);
    EXPECT_EQ(a->PreProcess(withNull, 100), kQuentorErrInvalidArgument);
    EXPECT_EQ(a->Process(nullptr), kQuentorErrNotPreAnalysed);
    EXPECT_EQ(a->GetPreAnalysisDataSize(), 0);
    EXPECT_EQ(a->GetPhase(), -1);
    EXPECT_EQ(a->GetJumpTargetIndex(1.0f), -1.0f);
    EXPECT_EQ(a->GetJumpTarget(1.0f, 2.0f), 0.0f);
    EXPECT_EQ(Impl(a).GetFrames().count, 0);

    // With 20000 samples, (20000 − 16384) / 2048 + 1 = 2 frames form while streaming, and
    // FinishPreAnalysis adds a closing frame, giving 3.
    EXPECT_EQ(a->PreProcess(ch, 20000), 0);
    EXPECT_EQ(Impl(a).GetFrames().count, 2);
    EXPECT_EQ(a->FinishPreAnalysis(), 0);
    EXPECT_EQ(Impl(a).GetFrames().count, 3);
    // 12 + 116 × 3 = 360 bytes.
    EXPECT_EQ(a->GetPreAnalysisDataSize(), 12 + 116 * 3);

    // Once finished, the analyser refuses both further input and a second finish, and the frame
    // count stays 3.
    EXPECT_EQ(a->PreProcess(ch, 20000), kQuentorErrNotReady) << "no input after the pre-analysis";
    EXPECT_EQ(a->FinishPreAnalysis(), kQuentorErrNotReady);
    EXPECT_EQ(Impl(a).GetFrames().count, 3);

    // Process fails on so few frames, and even then the pre-analysis cannot be finished again.
    EXPECT_EQ(a->Process(nullptr), kQuentorErrNotEnoughData) << "three frames are far too few";
    EXPECT_EQ(a->FinishPreAnalysis(), kQuentorErrNotReady);
}

TEST(QuentorPreAnalysis, FramesDoNotDependOnBlockLengths)
{
    // Mono, stereo (mixed on a path of its own) and more channels; blocks
    // that cut the decimation grid and the frames anywhere.
    const int total = 150000;
    for (int channels : {1, 2, 3})
    {
        const auto s = Stream(channels, total, 5);
        Analyser whole(44100.0f, channels);
        bartest::Feed(whole.q, s, total);
        whole->FinishPreAnalysis();
        const auto& expected = Impl(whole).GetFrames();
        // (150000 − 16384) / 2048 = 65 hops, plus the first full window, plus the closing frame,
        // gives 67 frames.
        ASSERT_EQ(expected.count, (total - 16384) / 2048 + 1 + 1);

        // The lengths fall on either side of the 2048-sample hop and the 16384-sample window, plus
        // 1 and 7 samples and one block larger than several windows.
        for (int blockLength : {1, 7, 2047, 16383, 16384, 16385, 100000})
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, blocks of " << blockLength);
            Analyser a(44100.0f, channels);
            bartest::Feed(a.q, s, blockLength);
            a->FinishPreAnalysis();
            const auto& frames = Impl(a).GetFrames();
            ASSERT_EQ(frames.count, expected.count);
            for (int k = 0; k < frames.count; ++k)
            {
                // Exact equality is required, so blocking must not change even the rounding of any
                // time or value.
                ASSERT_EQ(frames.Time(k), expected.Time(k));
                for (int d = 0; d < 28; ++d)
                    ASSERT_EQ(frames.Entry(k)[d], expected.Entry(k)[d]) << "frame " << k << " value " << d;
            }
        }
    }
}

TEST(QuentorPreAnalysis, FrameCountAndTimesFollowTheStream)
{
    struct Case
    {
        float rate;
        int length;
    };
    // The lengths straddle the first full window (16384) and the first hop after it (18432 = 16384
    // + 2048). The last two cases change the rate.
    const Case cases[] = {
        {44100.0f, 0},     {44100.0f, 1},     {44100.0f, 16383}, {44100.0f, 16384},
        {44100.0f, 16385}, {44100.0f, 18432}, {44100.0f, 18433}, {48000.0f, 40000},
        {22050.0f, 40000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.length << " samples");
        Analyser a(c.rate, 1);
        const auto s = Stream(1, c.length, 2);
        // With length 0 nothing is fed, and finishing still succeeds with a single frame.
        if (c.length > 0)
            bartest::Feed(a.q, s, 4096);
        ASSERT_EQ(a->FinishPreAnalysis(), 0);
        // Worked examples: 16383 → 0 + 1 = 1 frame; 16384 → 1 + 1 = 2; 18432 and 18433 → 2 + 1 =
        // 3; 40000 → 11 + 1 + 1 = 13.
        const int expected = (c.length >= 16384 ? (c.length - 16384) / 2048 + 1 : 0) + 1;
        const auto& frames = Impl(a).GetFrames();
        ASSERT_EQ(frames.count, expected);
        for (int k = 0; k < frames.count; ++k)
        {
            // The centre of frame k, sample 2048 k + 8192 of the input.
            const float t = static_cast<float>((k * 512.0 + 2048.0) / (c.rate / 4.0));
            EXPECT_EQ(frames.Time(k), t) << "frame " << k;
            EXPECT_NEAR(frames.Time(k), (2048.0 * k + 8192.0) / c.rate, 1e-6);
        }
    }
    // At 44.1 kHz the first times are those of the 11025 Hz time line.
    Analyser a(44100.0f, 1);
    const auto s = Stream(1, 20000, 2);
    bartest::Feed(a.q, s, 20000);
    a->FinishPreAnalysis();
    EXPECT_NEAR(Impl(a).GetFrames().Time(0), 0.18576, 1e-5);
    EXPECT_NEAR(Impl(a).GetFrames().Time(1), 0.23220, 1e-5);
}

TEST(QuentorPreAnalysis, MonoMixIsHalfTheSumOfTheChannels)
{
    // A constant a in every channel mixes to (channels * a) / 2.
    for (int channels : {1, 2, 3, 6})
    {
        SCOPED_TRACE(channels);
        Analyser a(44100.0f, channels);
        // Exactly one window of 16384 samples in a single block yields exactly one frame without
        // finishing.
        std::vector<std::vector<float>> s(static_cast<size_t>(channels), std::vector<float>(16384, 0.2f));
        bartest::Feed(a.q, s, 16384);
        ASSERT_EQ(Impl(a).GetFrames().count, 1);
        // Even a single channel is halved: 0.2 per channel mixes to 0.1 × channels. For a constant
        // signal the rms equals the value itself, so two channels give 10 · log10(0.2) ≈ −6.99.
        EXPECT_NEAR(Impl(a).GetFrames().Entry(0)[0], 10.0 * std::log10(0.1 * channels), 2e-4) << "single-precision sum of squares";
    }
    Analyser silent(44100.0f, 2);
    // Finishing without any input still gives one frame, and all 28 of its features are 0.
    silent->FinishPreAnalysis();
    ASSERT_EQ(Impl(silent).GetFrames().count, 1);
    for (int d = 0; d < 28; ++d)
        EXPECT_EQ(Impl(silent).GetFrames().Entry(0)[d], 0.0f) << "silence gives zero features";
}

// The features of one frame computed in double from the definitions: every
// fourth sample, half the channel sum, a symmetric Hann window, a 4096-point
// DFT, magnitudes / 2048, then level, bass and cepstrum.
std::vector<double> ReferenceFrame(const std::vector<std::vector<float>>& s, int start, int available)
{
    // Only samples with 4j < available are taken; the rest of the 4096 stay 0, which is the zero
    // padding of a short last frame. For example, frame 6 below has 15240 samples left, so j <
    // 3810.
    std::vector<double> mono(4096, 0.0);
    for (int j = 0; j < 4096 && 4 * j < available; ++j)
    {
        double sum = 0.0;
        for (const auto& channel : s)
            sum += channel[static_cast<size_t>(start + 4 * j)];
        mono[static_cast<size_t>(j)] = sum * 0.5;
    }
    std::vector<double> out;
    double squares = 0.0;
    for (double x : mono)
        squares += x * x;
    // The level is taken from the mix before the window is applied: 10 · log10 of the rms, or 0
    // for silence.
    out.push_back(squares == 0.0 ? 0.0 : 10.0 * std::log10(std::sqrt(squares / 4096.0)));
    std::vector<std::complex<double>> twiddle(4096);
    for (int m = 0; m < 4096; ++m)
        twiddle[static_cast<size_t>(m)] = std::polar(1.0, -2.0 * kPi * m / 4096.0);
    for (int j = 0; j < 4096; ++j)
        mono[static_cast<size_t>(j)] *= 0.5 * (1.0 - std::cos(2.0 * kPi * j / 4095.0));
    std::vector<double> magnitude(2048);
    for (int k = 0; k < 2048; ++k)
    {
        std::complex<double> sum = 0.0;
        for (int j = 0; j < 4096; ++j)
            sum += mono[static_cast<size_t>(j)] * twiddle[static_cast<size_t>((j * k) & 4095)];
        magnitude[static_cast<size_t>(k)] = std::abs(sum) / 2048.0;
    }
    double bass = 0.0;
    // Sums bins 0 to 14. At 11025 Hz over 4096 points the bins are about 2.69 Hz apart, so this
    // covers roughly 0 to 38 Hz.
    for (int k = 0; k <= 14; ++k)
        bass += magnitude[static_cast<size_t>(k)];
    out.push_back(bass == 0.0 ? 0.0 : 2.0 * std::log10(bass));
    // Uses the library's own MFCC filterbank (40 rows over 2048 bins) and DCT (26 rows), so only
    // the arithmetic around them is recomputed here.
    MFCC mfcc(2048, 4.0f, 11025.0f);
    std::vector<double> energies(40, 0.0);
    for (int i = 0; i < 40; ++i)
    {
        double sum = 0.0;
        for (int k = 0; k < 2048; ++k)
            sum += magnitude[static_cast<size_t>(k)] * mfcc.filterbank.rows[i][k];
        // Non-positive band sums are mapped to 0 instead of taking a log.
        energies[static_cast<size_t>(i)] = sum > 0.0 ? std::log10(sum) : 0.0;
    }
    for (int c = 0; c < 26; ++c)
    {
        double sum = 0.0;
        for (int i = 0; i < 40; ++i)
            sum += energies[static_cast<size_t>(i)] * mfcc.dct.rows[c][i];
        // Level, bass and 26 coefficients make 28 values, the frame width.
        out.push_back(sum);
    }
    return out;
}

TEST(QuentorPreAnalysis, FrameFeaturesMatchAReferencePipeline)
{
    // total = 27528 samples: (27528 − 16384) / 2048 + 1 = 6 streamed frames plus the closing one
    // gives 7. Frame 6 starts at 12288 with only 15240 samples left, so it is zero-padded.
    const int total = 16384 + 2048 * 3 + 5000;
    const auto s = Stream(2, total, 9);
    Analyser a(44100.0f, 2);
    bartest::Feed(a.q, s, 3000);
    a->FinishPreAnalysis();
    const auto& frames = Impl(a).GetFrames();
    ASSERT_EQ(frames.count, 7);
    struct Case
    {
        int frame;
        int start;
        int available;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 16384, "the first frame"},
        {3, 3 * 2048, 16384, "a later frame"},
        {6, 6 * 2048, total - 6 * 2048, "the last, zero-padded frame"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::vector<double> expected = ReferenceFrame(s, c.start, c.available);
        for (int d = 0; d < 28; ++d)
            EXPECT_NEAR(frames.Entry(c.frame)[d], expected[static_cast<size_t>(d)], 2e-3) << "value " << d;
    }
}
} // namespace
