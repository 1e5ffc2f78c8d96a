/*
 * Tests a parametric equaliser. Gains measured on processed sines are checked against the
 * magnitude the equaliser reports for each filter type. Parameters set by SetParam glide toward
 * their targets one step per processed sample or per GetParam call, and the helpers drive those
 * glides to rest before measuring. Further tests cover the parameter ranges, bypass, refused
 * arguments, stability with the frequency above Nyquist, Reset, the noise table, and bit-exact
 * output across block sizes, forced recomputation and the settled-section Step path.
 */
#include "beattracker/CParametricEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

struct EqDeleter
{
    // DestroyInstance takes the address of a pointer, so the deleter passes the address of its own
    // parameter.
    void operator()(CParametricEqIf* eq) const { CParametricEqIf::DestroyInstance(&eq); }
};
using EqPtr = std::unique_ptr<CParametricEqIf, EqDeleter>;

EqPtr MakeEq(float sampleRate, int numChannels)
{
    CParametricEqIf* eq = nullptr;
    // 0 is success. A refused creation leaves eq null, since CreateInstance clears the pointer it
    // is given.
    EXPECT_EQ(CParametricEqIf::CreateInstance(&eq, sampleRate, numChannels), 0);
    return EqPtr(eq);
}

// Steps every glide until its value stops moving, so that the coefficients
// stay fixed while a test measures them.
void RunGlidesToRest(CParametricEqIf& eq)
{
    // Each GetParam call advances that parameter's glide by one step, so repeated reads walk the
    // glide. Two equal reads in a row count as rest. The 4,000,000-step limit bounds the loop if a
    // value keeps moving.
    for (int k = 0; k < CParametricEqIf::kNumParams; ++k)
    {
        float previous = eq.GetParam(k);
        for (int step = 0; step < 4000000; ++step)
        {
            const float next = eq.GetParam(k);
            if (next == previous)
                break;
            previous = next;
        }
    }
}

// Gain in dB of a sine at probeHz through the equaliser's channel 0, after
// half a second of settling, measured over one second (a whole number of
// periods for an integer frequency).
double MeasuredGainDb(CParametricEqIf& eq, float sampleRate, int probeHz)
{
    // At 44100 Hz: 22050 samples of settling and a 44100-sample window. An integer probeHz then
    // fits a whole number of periods.
    const int settle = static_cast<int>(sampleRate) / 2;
    const int window = static_cast<int>(sampleRate);
    std::vector<float> buffer(static_cast<std::size_t>(settle + window));
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * probeHz * static_cast<double>(i) / sampleRate));
    float* channels[] = {buffer.data()};
    // Processed in place, so buffer then holds the equaliser's output.
    EXPECT_EQ(eq.Process(channels, channels, static_cast<int>(buffer.size())), 0);
    double c = 0.0, s = 0.0;
    for (int i = 0; i < window; ++i)
    {
        const double phase = 2.0 * kPi * probeHz * static_cast<double>(settle + i) / sampleRate;
        c += buffer[static_cast<std::size_t>(settle + i)] * std::cos(phase);
        s += buffer[static_cast<std::size_t>(settle + i)] * std::sin(phase);
    }
    const double amplitude = 2.0 * std::sqrt(c * c + s * s) / window;
    // Relative to the 0.5 input amplitude: an output amplitude of 0.25 gives -6.02 dB.
    return 20.0 * std::log10(amplitude / 0.5);
}

struct ResponseCase
{
    int type;
    float frequency;
    float q;
    float gainDb;
    int probeHz;
    float expectedDb;  // the textbook value where one is known, else NaN
    const char* why;
};

// NaN marks a case with no fixed expected value. The isnan check below skips it.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

TEST(ParametricEq, ProcessedSineGainMatchesMagnitudeResponseForEveryType)
{
    // The fixed expected values follow from Q. A Q of 0.7071 puts a second-order low-pass at -3.01
    // dB at its cutoff. Q 4 peaks at 20·log10(4) = 12.04 dB, and Q 2 at 20·log10(2) = 6.02 dB.
    const ResponseCase cases[] = {
        {0, 1000.0f, 1.0f, 0.0f, 200, kAny, "first-order low-pass passes below its corner"},
        {0, 1000.0f, 1.0f, 0.0f, 5000, kAny, "first-order low-pass falls above its corner"},
        {1, 100.0f, 0.70710677f, 0.0f, 100, -3.01f, "second-order low-pass at its cutoff"},
        {1, 2000.0f, 4.0f, 0.0f, 2000, 12.04f, "resonant low-pass at its peak"},
        {1, 500.0f, 0.70710677f, 0.0f, 3000, kAny, "low-pass stop band"},
        {2, 800.0f, 1.0f, 0.0f, 100, kAny, "first-order high-pass stop side"},
        {2, 800.0f, 1.0f, 0.0f, 4000, kAny, "first-order high-pass pass side"},
        {3, 300.0f, 0.70710677f, 0.0f, 150, kAny, "second-order high-pass below cutoff"},
        {3, 300.0f, 2.0f, 0.0f, 300, 6.02f, "second-order high-pass at a resonant cutoff"},
        {4, 1000.0f, 2.0f, 0.0f, 1000, 0.0f, "band-pass at its centre is 0 dB"},
        {4, 1000.0f, 2.0f, 0.0f, 1500, kAny, "band-pass skirt"},
        {5, 500.0f, 1.0f, 12.0f, 50, kAny, "first-order low shelf boost"},
        {5, 500.0f, 1.0f, -12.0f, 50, kAny, "first-order low shelf cut"},
        {5, 500.0f, 1.0f, 12.0f, 5000, kAny, "first-order low shelf above the shelf"},
        {6, 400.0f, 0.70710677f, 9.0f, 60, kAny, "low shelf boost"},
        {6, 400.0f, 0.70710677f, -9.0f, 1200, kAny, "low shelf cut, transition"},
        {7, 2000.0f, 1.0f, 10.0f, 100, kAny, "first-order high shelf below the shelf"},
        {7, 2000.0f, 1.0f, 10.0f, 12000, kAny, "first-order high shelf boost"},
        {7, 2000.0f, 1.0f, -10.0f, 12000, kAny, "first-order high shelf cut"},
        {8, 3000.0f, 0.70710677f, 6.0f, 10000, kAny, "high shelf boost"},
        {8, 3000.0f, 0.70710677f, -6.0f, 2000, kAny, "high shelf cut, transition"},
        {9, 1000.0f, 1.0f, 6.0f, 1000, 6.0f, "peaking boost at its centre"},
        {9, 1000.0f, 3.0f, -12.0f, 1100, kAny, "peaking cut beside its centre"},
        {10, 1000.0f, 1.0f, 0.0f, 700, kAny, "notch skirt"},
        {11, 1500.0f, 1.0f, 0.0f, 3000, 0.0f, "first-order all-pass is flat"},
        {12, 1500.0f, 2.0f, 0.0f, 1500, 0.0f, "second-order all-pass is flat"},
    };
    const float sampleRate = 44100.0f;
    for (const ResponseCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        EqPtr eq = MakeEq(sampleRate, 1);
        // SetParam only sets a target, so the glides must run to rest before the coefficients are
        // measured.
        ASSERT_EQ(eq->SetType(c.type), 0);
        ASSERT_EQ(eq->SetParam(CParametricEqIf::kParamFrequency, c.frequency), 0);
        ASSERT_EQ(eq->SetParam(CParametricEqIf::kParamQ, c.q), 0);
        ASSERT_EQ(eq->SetParam(CParametricEqIf::kParamGain, c.gainDb), 0);
        RunGlidesToRest(*eq);
        const double measured = MeasuredGainDb(*eq, sampleRate, c.probeHz);
        // The measured gain must match the reported magnitude within 0.05 dB.
        EXPECT_NEAR(measured, eq->GetMagnitudeDb(static_cast<float>(c.probeHz)), 0.05);
        // Stalled glides leave the settings a little short of their targets.
        if (!std::isnan(c.expectedDb))
        {
            EXPECT_NEAR(measured, c.expectedDb, 0.1);
        }
    }
}

TEST(ParametricEq, SweepThroughSettledLowPassMatchesMagnitudeResponse)
{
    const float sampleRate = 44100.0f;
    EqPtr eq = MakeEq(sampleRate, 1);
    eq->SetType(CParametricEqIf::kLowPass2);
    eq->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
    eq->SetParam(CParametricEqIf::kParamQ, 0.70710677f);
    RunGlidesToRest(*eq);
    for (int probe : {20, 40, 70, 100, 140, 200, 400, 800, 1600})
    {
        SCOPED_TRACE(probe);
        const double measured = MeasuredGainDb(*eq, sampleRate, probe);
        EXPECT_NEAR(measured, eq->GetMagnitudeDb(static_cast<float>(probe)), 0.1);
    }
}

TEST(ParametricEq, MagnitudeExamples)
{
    const float sampleRate = 44100.0f;
    EqPtr lowPass = MakeEq(sampleRate, 1);
    lowPass->SetType(CParametricEqIf::kLowPass2);
    lowPass->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
    lowPass->SetParam(CParametricEqIf::kParamQ, 0.70710677f);
    // 1,323,000 processed samples advance the glide that many steps, with silence as input.
    std::vector<float> silence(44100 * 30, 0.0f);
    float* channels[] = {silence.data()};
    // Thirty seconds of audio carry the glide as far as float arithmetic lets it.
    lowPass->Process(channels, channels, static_cast<int>(silence.size()));
    EXPECT_NEAR(lowPass->GetMagnitudeDb(1.0f), 0.0f, 0.01f);
    EXPECT_NEAR(lowPass->GetMagnitudeDb(100.0f), -3.01f, 0.1f);

    EqPtr peaking = MakeEq(sampleRate, 1);
    peaking->SetType(CParametricEqIf::kPeaking);
    peaking->SetParam(CParametricEqIf::kParamGain, 6.0f);
    RunGlidesToRest(*peaking);
    // A float glide stalls a few hundredths of a decibel short of its target.
    EXPECT_NEAR(peaking->GetMagnitudeDb(1000.0f), 6.0f, 0.05f);

    EqPtr notch = MakeEq(sampleRate, 1);
    notch->SetType(CParametricEqIf::kNotch);
    // Default settings, with the frequency at its 1000 Hz default. An ideal notch has zero gain at
    // its centre, so the test asks only for a finite value below -60 dB.
    const float atCentre = notch->GetMagnitudeDb(1000.0f);
    EXPECT_TRUE(std::isfinite(atCentre));
    EXPECT_LT(atCentre, -60.0f);
}

TEST(ParametricEq, SetParamAcceptsItsRangeOnly)
{
    struct Case
    {
        int index;
        float value;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Accepted ranges: frequency 10 to 20000 Hz, Q 0.1 to 24, and gain ±24 dB. NaN and indices
    // outside 0 to 2 are refused, each with code 2.
    const Case cases[] = {
        {0, 5.0f, 2},      {0, 20001.0f, 2}, {0, 10.0f, 0},   {0, 20000.0f, 0}, {1, 0.1f, 0},
        {1, 0.05f, 2},     {1, 24.0f, 0},    {1, 24.5f, 2},   {2, -24.0f, 0},   {2, 24.0f, 0},
        {2, -24.5f, 2},    {0, nan, 2},      {1, nan, 2},     {2, nan, 2},      {3, 1.0f, 2},
        {-1, 1.0f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " value " << c.value);
        EqPtr eq = MakeEq(44100.0f, 1);
        EXPECT_EQ(eq->SetParam(c.index, c.value), c.expected);
        if (c.expected != 0 && c.index >= 0 && c.index < 3)
        {
            // A rejected value leaves the parameter at its default.
            const float defaults[] = {1000.0f, 1.0f, 0.0f};
            EXPECT_EQ(eq->GetParam(c.index), defaults[c.index]);
        }
    }
}

TEST(ParametricEq, FrequencyGlidesOneStepPerProcessedSample)
{
    EqPtr eq = MakeEq(44100.0f, 1);
    eq->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
    // The first read is already one glide step from the 1000 Hz default toward 100 Hz, and the
    // second read is smaller again.
    EXPECT_NEAR(eq->GetParam(CParametricEqIf::kParamFrequency), 999.9898f, 0.0005f);
    const float second = eq->GetParam(CParametricEqIf::kParamFrequency);
    EXPECT_LT(second, 999.9898f);

    // Process of n samples advances the glide exactly n steps.
    EqPtr processed = MakeEq(44100.0f, 1);
    EqPtr stepped = MakeEq(44100.0f, 1);
    processed->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
    stepped->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
    // 88199 processed samples plus the read at the next check make 88200 steps. The stepped
    // equaliser gets 88199 reads plus its read in the comparison, so both stand at 88200.
    std::vector<float> block(88199, 0.0f);
    float* channels[] = {block.data()};
    processed->Process(channels, channels, static_cast<int>(block.size()));
    for (std::size_t i = 0; i < block.size(); ++i)
        stepped->GetParam(CParametricEqIf::kParamFrequency);
    const float after88200 = processed->GetParam(CParametricEqIf::kParamFrequency);
    EXPECT_EQ(after88200, stepped->GetParam(CParametricEqIf::kParamFrequency));
    // 88200 steps is two seconds at 44100 Hz.
    EXPECT_NEAR(after88200, 431.5f, 1.5f);
}

TEST(ParametricEq, BypassCopiesOrLeavesTheSamples)
{
    EqPtr eq = MakeEq(44100.0f, 2);
    eq->SetBypass(true);
    EXPECT_TRUE(eq->IsBypassed());
    std::vector<float> a = {1.0f, -2.0f, 3.0f}, b = {4.0f, 5.0f, -6.0f};
    float* same[] = {a.data(), b.data()};
    // In place, bypass leaves the samples as they were. With separate outputs it copies the inputs
    // over.
    EXPECT_EQ(eq->Process(same, same, 3), 0);
    EXPECT_EQ(a, (std::vector<float> {1.0f, -2.0f, 3.0f}));
    EXPECT_EQ(b, (std::vector<float> {4.0f, 5.0f, -6.0f}));

    std::vector<float> oa(3, 0.0f), ob(3, 0.0f);
    float* outs[] = {oa.data(), ob.data()};
    EXPECT_EQ(eq->Process(same, outs, 3), 0);
    EXPECT_EQ(oa, a);
    EXPECT_EQ(ob, b);
}

TEST(ParametricEq, RejectsBadArgumentsWithCodeTwo)
{
    CParametricEqIf* eq = nullptr;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Create
    {
        float rate;
        int channels;
        int expected;
    };
    for (const Create& c : {Create {44100.0f, 0, 2}, Create {44100.0f, -3, 2}, Create {0.0f, 1, 2},
                            Create {-44100.0f, 1, 2}, Create {inf, 1, 2}, Create {nan, 1, 2},
                            Create {8000.0f, 1, 0}})
    {
        // Points eq at itself so it is non-null before each call. A refusal must overwrite it with
        // null, while 8000 Hz with one channel is accepted.
        eq = reinterpret_cast<CParametricEqIf*>(&eq);  // a stale pointer must be cleared
        EXPECT_EQ(CParametricEqIf::CreateInstance(&eq, c.rate, c.channels), c.expected);
        EXPECT_EQ(eq != nullptr, c.expected == 0);
        if (eq != nullptr)
            CParametricEqIf::DestroyInstance(&eq);
    }
    CParametricEqIf* none = nullptr;
    // DestroyInstance of a null pointer reports code 2.
    EXPECT_EQ(CParametricEqIf::DestroyInstance(&none), 2);

    EqPtr ok = MakeEq(44100.0f, 1);
    std::vector<float> block(4, 0.25f);
    float* channels[] = {block.data()};
    EXPECT_EQ(ok->Process(channels, channels, 0), 2);
    EXPECT_EQ(ok->Process(channels, channels, -1), 2);
    EXPECT_EQ(ok->Process(nullptr, channels, 4), 2);
    EXPECT_EQ(ok->Process(channels, nullptr, 4), 2);
    float* noChannel[] = {nullptr};
    EXPECT_EQ(ok->Process(noChannel, channels, 4), 2);
    EXPECT_EQ(ok->Process(channels, noChannel, 4), 2);
    // None of the refused Process calls wrote to the block.
    EXPECT_EQ(block, std::vector<float>(4, 0.25f));

    EXPECT_EQ(ok->SetType(13), 2);
    EXPECT_EQ(ok->SetType(-1), 2);
    // kLowPass2 is the default type, and a refused SetType leaves the type unchanged.
    EXPECT_EQ(ok->GetType(), CParametricEqIf::kLowPass2);
    EXPECT_EQ(ok->SetType(CParametricEqIf::kNotch), 0);
    EXPECT_EQ(ok->GetType(), CParametricEqIf::kNotch);
    // A read at an out-of-range index returns 0.
    EXPECT_EQ(ok->GetParam(3), 0.0f);
    EXPECT_EQ(ok->GetParam(-1), 0.0f);
}

TEST(ParametricEq, FrequencyAboveNyquistStaysStable)
{
    // 20000 Hz is allowed at any rate; at 22050 Hz it lies far above Nyquist.
    for (int type = 0; type < CParametricEqIf::kNumFilterTypes; ++type)
    {
        SCOPED_TRACE(type);
        EqPtr eq = MakeEq(22050.0f, 1);
        eq->SetType(type);
        eq->SetParam(CParametricEqIf::kParamFrequency, 20000.0f);
        eq->SetParam(CParametricEqIf::kParamQ, 0.1f);
        eq->SetParam(CParametricEqIf::kParamGain, 24.0f);
        RunGlidesToRest(*eq);
        std::vector<float> block(22050, 0.0f);
        block[0] = 1.0f;
        float* channels[] = {block.data()};
        eq->Process(channels, channels, static_cast<int>(block.size()));
        float tail = 0.0f;
        for (std::size_t i = block.size() - 100; i < block.size(); ++i)
            tail = std::max(tail, std::fabs(block[i]));
        EXPECT_TRUE(std::isfinite(tail));
        EXPECT_LT(tail, 1e-3f);
        EXPECT_TRUE(std::isfinite(eq->GetMagnitudeDb(5000.0f)));
    }
}

TEST(ParametricEq, ResetClearsTheFilterMemoryOnly)
{
    EqPtr eq = MakeEq(44100.0f, 1);
    // With the noise off, silence after Reset must come out as exact zeros.
    eq->SetNoiseEnabled(false);
    eq->SetType(CParametricEqIf::kLowPass2);
    eq->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
    std::vector<float> ones(1000, 1.0f);
    float* channels[] = {ones.data()};
    eq->Process(channels, channels, 1000);
    eq->Reset();
    std::vector<float> zeros(16, 0.0f);
    float* z[] = {zeros.data()};
    eq->Process(z, z, 16);
    // A second of ones through the low-pass leaves nonzero filter memory. Exact zeros out show
    // that Reset cleared it.
    EXPECT_EQ(zeros, std::vector<float>(16, 0.0f));
    // The glide went on: 1000 processed + 16 processed + this step.
    EXPECT_LT(eq->GetParam(CParametricEqIf::kParamFrequency), 999.0f);
}

TEST(ParametricEq, NoiseTableIsTheClassicGeneratorsAndThreadIndependent)
{
    CParametricEqIf* created = nullptr;
    ASSERT_EQ(CParametricEqIf::CreateInstance(&created, 44100.0f, 1), 0);
    EqPtr eq(created);
    const float* table = static_cast<vParamEQ::CParametricEq*>(created)->GetNoiseTable();
    EXPECT_FLOAT_EQ(table[0], -1.4351634e-20f);
    EXPECT_FLOAT_EQ(table[1], -9.9795528e-21f);
    for (int i = 0; i < vParamEQ::CParametricEq::kNoiseTableSize; ++i)
    {
        // Every entry lies between -2e-20 and 0.
        EXPECT_LE(table[i], 0.0f);
        EXPECT_GE(table[i], -2e-20f);
    }

    std::vector<float> fromThread;
    std::thread worker([&] {
        // Seeding and drawing from the platform generator first, then creating at another rate and
        // channel count on another thread, must still give the same table.
        std::srand(12345);  // the platform generator's state must not matter
        (void) std::rand();
        EqPtr other = MakeEq(48000.0f, 2);
        const float* t = static_cast<vParamEQ::CParametricEq*>(other.get())->GetNoiseTable();
        fromThread.assign(t, t + vParamEQ::CParametricEq::kNoiseTableSize);
    });
    worker.join();
    EXPECT_EQ(fromThread, std::vector<float>(table, table + vParamEQ::CParametricEq::kNoiseTableSize));
}

TEST(ParametricEq, BlockSizeDoesNotChangeTheOutputAcrossAGlide)
{
    // With the noise off, the output depends on the samples only, so one long
    // call and many short ones must agree bit for bit, also where the glide
    // comes to rest and where a new setting starts it again.
    const int length = 200000;
    std::vector<float> signal(length);
    for (int i = 0; i < length; ++i)
        signal[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(0.05 * i) + 0.3 * std::sin(0.0031 * i));

    auto run = [&](int blockSize) {
        EqPtr eq = MakeEq(44100.0f, 2);
        eq->SetNoiseEnabled(false);
        eq->SetType(CParametricEqIf::kPeaking);
        eq->SetParam(CParametricEqIf::kParamFrequency, 990.0f);
        eq->SetParam(CParametricEqIf::kParamGain, 3.0f);
        std::vector<float> left = signal, right = signal;
        for (int start = 0; start < length; start += blockSize)
        {
            // 150000 is a multiple of 150000, 1000 and 8, so in every run the new Q is set just
            // before the block that starts at sample 150000.
            if (start <= 150000 && 150000 < start + blockSize)
                eq->SetParam(CParametricEqIf::kParamQ, 2.0f);
            const int n = std::min(blockSize, length - start);
            float* channels[] = {left.data() + start, right.data() + start};
            EXPECT_EQ(eq->Process(channels, channels, n), 0);
        }
        // Both channels hold the same signal and must come out identical.
        EXPECT_EQ(left, right);
        return left;
    };
    const std::vector<float> reference = run(150000);
    EXPECT_EQ(run(1000), reference);
    EXPECT_EQ(run(8), reference);
}

TEST(ParametricEq, GlideAtRestFiltersExactlyAsStepByStepRecomputation)
{
    // Re-selecting the type before every sample forces a full coefficient
    // computation (and a glide step) at each one; the normal path skips that
    // work once the glides have come to rest and must give the same bits.
    const int length = 200000;
    std::vector<float> input(length);
    for (int i = 0; i < length; ++i)
        input[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(0.031 * i) + 0.2 * std::sin(0.0007 * i));

    auto configure = [](CParametricEqIf& eq) {
        eq.SetNoiseEnabled(false);
        eq.SetType(CParametricEqIf::kLowShelf1);
        eq.SetParam(CParametricEqIf::kParamFrequency, 990.0f);
        eq.SetParam(CParametricEqIf::kParamGain, -6.0f);
    };
    EqPtr normal = MakeEq(44100.0f, 1), forced = MakeEq(44100.0f, 1);
    configure(*normal);
    configure(*forced);

    std::vector<float> a = input, b = input;
    float* channels[] = {a.data()};
    ASSERT_EQ(normal->Process(channels, channels, length), 0);
    for (int i = 0; i < length; ++i)
    {
        // Re-selecting the same type before each single-sample call forces the full recomputation
        // at every sample.
        forced->SetType(CParametricEqIf::kLowShelf1);
        float* one[] = {b.data() + i};
        ASSERT_EQ(forced->Process(one, one, 1), 0);
    }
    EXPECT_EQ(a, b);
    // Both glides took the same number of steps and reached the same gain.
    EXPECT_EQ(normal->GetParam(CParametricEqIf::kParamGain), forced->GetParam(CParametricEqIf::kParamGain));
}

TEST(ParametricEq, SettledSectionStepsAsProcessDoes)
{
    // Two equal low-passes glide to rest on the same audio; then one filters
    // through Process, the other through Step in a caller's own loop with its
    // memory handed back. The outputs, and those of Process afterwards, agree
    // to the bit, with the noise on (audio small enough for it to count) and off.
    for (bool noise : {true, false})
    {
        SCOPED_TRACE(noise);
        EqPtr a = MakeEq(44100.0f, 1), b = MakeEq(44100.0f, 1);
        for (CParametricEqIf* eq : {a.get(), b.get()})
        {
            eq->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
            eq->SetNoiseEnabled(noise);
        }
        CParametricEqIf::Section section {};
        // Right after SetParam the frequency is still gliding, so no section is given.
        EXPECT_FALSE(a->GetSettledSection(&section)) << "still gliding";
        std::vector<float> x(1000), y(1000);
        int steps = 0;
        // Both equalisers get the same blocks until a settles, with at most 10000 blocks. The
        // samples are near 1e-19, close in scale to the noise table's values, so the noise changes
        // the output bits.
        while (!a->GetSettledSection(&section) && steps < 10000)
        {
            for (int i = 0; i < 1000; ++i)
                x[static_cast<std::size_t>(i)] = 1e-19f * static_cast<float>((i * 37 + steps) % 23 - 11);
            for (CParametricEqIf* eq : {a.get(), b.get()})
            {
                float* in[] = {x.data()};
                float* out[] = {y.data()};
                ASSERT_EQ(eq->Process(in, out, 1000), 0);
            }
            ++steps;
        }
        // b processed the same samples as a, so it must be settled too.
        ASSERT_TRUE(b->GetSettledSection(&section));
        // The section carries a noise pointer only when noise is enabled.
        EXPECT_EQ(section.noise != nullptr, noise);

        for (int round = 0; round < 2; ++round)
        {
            for (int i = 0; i < 700; ++i)
                x[static_cast<std::size_t>(i)] = 3e-19f * static_cast<float>(((i + round) * 53) % 29 - 14);
            std::vector<float> fromProcess(700), fromSteps(700);
            float* in[] = {x.data()};
            float* out[] = {fromProcess.data()};
            ASSERT_EQ(a->Process(in, out, 700), 0);
            if (round == 0)
            {
                ASSERT_TRUE(b->GetSettledSection(&section));
                for (int i = 0; i < 700; ++i)
                    fromSteps[static_cast<std::size_t>(i)] =
                        noise ? CParametricEqIf::Step<true>(section, i, x[static_cast<std::size_t>(i)])
                              : CParametricEqIf::Step<false>(section, i, x[static_cast<std::size_t>(i)]);
                // Hands the s1 and s2 memory that Step advanced back to b. Round 1 checks that b's
                // Process continues from it exactly as a's does.
                b->SetSectionMemory(section.s1, section.s2);
            }
            else
            {
                float* outB[] = {fromSteps.data()};
                ASSERT_EQ(b->Process(in, outB, 700), 0);
            }
            EXPECT_EQ(fromSteps, fromProcess) << (round == 0 ? "the steps" : "Process after the steps");
        }
    }
    // No section while bypassed or for more than one channel.
    EqPtr bypassed = MakeEq(44100.0f, 1), stereo = MakeEq(44100.0f, 2);
    bypassed->SetBypass(true);
    CParametricEqIf::Section section {};
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    float* in[] = {l.data(), r.data()};
    // 40 seconds of processing would bring any glide to rest. Even so, no section is given when
    // bypassed or with two channels.
    for (int i = 0; i < 40; ++i)
    {
        bypassed->Process(in, in, 44100);
        stereo->Process(in, in, 44100);
    }
    EXPECT_FALSE(bypassed->GetSettledSection(&section));
    EXPECT_FALSE(stereo->GetSettledSection(&section));
}

} // namespace
