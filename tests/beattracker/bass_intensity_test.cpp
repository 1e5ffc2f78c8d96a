/*
 * Tests a bass-intensity meter that writes one value per given onset position into a caller's
 * array while audio blocks arrive. The values are RMS over an 80 ms window after a low-pass that
 * glides towards 100 Hz. Each test creates a meter, passes onsets and their output slots with
 * SetOnsets, sets the segment with SetRange, and then feeds Process. The tests check window
 * timing, exact RMS for a fitting sine, silence, staying inside the arrays, independence from
 * block length, and argument checks.
 */
#include "beattracker/CBassIntensity.h"
#include "beattracker/PulsorParts.h"
#include "vectorlib/vynf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;
// RMS is never negative, so -1 marks an output slot the meter has not written yet.
constexpr float kUnset = -1.0f;

// Destroys through DestroyInstance so the meter is freed even when an ASSERT ends a test early.
struct BassDeleter
{
    void operator()(CBassIntensity* b) const { DestroyInstance(&b); }
};
using BassPtr = std::unique_ptr<CBassIntensity, BassDeleter>;

// Every test uses a 100 Hz target and 0.08 s window. EXPECT_EQ records a failed creation, and the
// handle is then null.
BassPtr MakeBass(int sampleRate, int numChannels)
{
    CBassIntensity* b = nullptr;
    EXPECT_EQ(CBassIntensity::CreateInstance(&b, sampleRate, numChannels, 100.0f, 0.08f), kVynErrNone);
    return BassPtr(b);
}

std::vector<float> Sine(double frequency, double amplitude, int length, int sampleRate = 44100)
{
    std::vector<float> s(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * i / sampleRate));
    return s;
}

// The last block takes whatever is left. An ASSERT_EQ failure here returns only from Feed, not
// from the calling test.
void Feed(CBassIntensity& bass, std::vector<float>& signal, int blockSize)
{
    for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t>(blockSize))
    {
        float* channels[] = {signal.data() + start};
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), signal.size() - start));
        ASSERT_EQ(bass.Process(channels, n), kVynErrNone);
    }
}

TEST(BassIntensity, WindowIsEightyMillisecondsAndValuesWaitHalfOfIt)
{
    BassPtr bass = MakeBass(44100, 1);
    // 0.08 s at 44100 Hz is 3528 samples, and the expected offset 1764 is half of that.
    EXPECT_EQ(bass->GetWindowLength(), 3528);
    const std::vector<int> onsets = {0, 5000};
    std::vector<float> values(2, kUnset);
    ASSERT_EQ(bass->SetOnsets(onsets.data(), 2, values.data(), 2), kVynErrNone);
    ASSERT_EQ(bass->SetRange(44100, 0, 1), kVynErrNone);
    std::vector<float> signal = Sine(25.0, 0.5, 44100);
    Feed(*bass, signal, 1000);
    EXPECT_EQ(bass->GetOffset(), 1764);
}

// 0.70710678 is the RMS of a unit sine, and the tolerance is 1%. The two amplitudes, fifty times
// apart, show the value scales with the signal.
TEST(BassIntensity, SineOfTwoPeriodsPerWindowGivesItsRms)
{
    // 25 Hz fills the 3528-sample window with exactly two periods, so the
    // value is the sine's RMS wherever the window starts and however far the
    // low-pass has glided towards 100 Hz.
    for (double amplitude : {0.5, 0.01})
    {
        SCOPED_TRACE(amplitude);
        BassPtr bass = MakeBass(44100, 1);
        const std::vector<int> onsets = {3000, 20000, 50001, 100000, 170000};
        std::vector<float> values(onsets.size(), kUnset);
        bass->SetOnsets(onsets.data(), static_cast<int>(onsets.size()), values.data(), static_cast<int>(values.size()));
        bass->SetRange(200000, 0, 0);
        std::vector<float> signal = Sine(25.0, amplitude, 200000);
        Feed(*bass, signal, 1024);
        for (float v : values)
            EXPECT_NEAR(v, 0.70710678 * amplitude, 0.01 * 0.70710678 * amplitude);
    }
}

TEST(BassIntensity, ValueOfAnOnsetIsTakenWhenItsWindowIsFull)
{
    // An onset r samples into the segment gets its value once sample
    // r + 3528 has arrived (t = r + 1764 after the half-window prime).
    const int r = 7000;
    BassPtr bass = MakeBass(44100, 1);
    const std::vector<int> onsets = {10000 + r};
    std::vector<float> values(1, kUnset);
    bass->SetOnsets(onsets.data(), 1, values.data(), 1);
    // The second argument is 10000 and the onset sits at 10000 + r, so the onset is r samples into
    // the segment.
    bass->SetRange(30000, 10000, 0);
    std::vector<float> signal = Sine(25.0, 0.5, 30000);
    float* channels[] = {signal.data()};
    ASSERT_EQ(bass->Process(channels, r + 3528), kVynErrNone);
    EXPECT_EQ(values[0], kUnset);
    // The next block continues right after the first, so one more sample makes r + 3529 fed in
    // total.
    channels[0] = signal.data() + r + 3528;
    ASSERT_EQ(bass->Process(channels, 1), kVynErrNone);
    EXPECT_NE(values[0], kUnset);
}

// Both channels are silent, so the values must be exactly zero.
TEST(BassIntensity, SilenceGivesZero)
{
    BassPtr bass = MakeBass(44100, 2);
    const std::vector<int> onsets = {100, 9000};
    std::vector<float> values(2, kUnset);
    bass->SetOnsets(onsets.data(), 2, values.data(), 2);
    bass->SetRange(20000, 0, 0);
    std::vector<float> left(20000, 0.0f), right(20000, 0.0f);
    float* channels[] = {left.data(), right.data()};
    ASSERT_EQ(bass->Process(channels, 20000), kVynErrNone);
    EXPECT_EQ(values, std::vector<float>(2, 0.0f));
}

TEST(BassIntensity, NeverReadsOrWritesBeyondItsOnsetArrays)
{
    // Only one onset position is known; the stream goes on far past it.
    BassPtr bass = MakeBass(44100, 1);
    const std::vector<int> onsets = {500};
    std::vector<float> values(1, kUnset);
    bass->SetOnsets(onsets.data(), 1, values.data(), 1);
    bass->SetRange(100000, 0, 0);
    std::vector<float> signal = Sine(40.0, 0.3, 100000);
    Feed(*bass, signal, 4096);
    EXPECT_GT(values[0], 0.0f);

    // More onsets than output slots: the extra values are dropped.
    BassPtr small = MakeBass(44100, 1);
    const std::vector<int> many = {100, 200, 300, 400};
    std::vector<float> two(2, kUnset);
    // Four onsets but only two slots; the meter must fill the two without writing past them.
    small->SetOnsets(many.data(), 4, two.data(), 2);
    small->SetRange(20000, 0, 0);
    std::vector<float> again = Sine(40.0, 0.3, 20000);
    Feed(*small, again, 4096);
    EXPECT_GT(two[0], 0.0f);
    EXPECT_GT(two[1], 0.0f);
}

TEST(BassIntensity, LongBlocksMatchShortOnes)
{
    const std::vector<int> onsets = {1000, 40000, 70000};
    std::vector<float> a(3, kUnset), b(3, kUnset);
    BassPtr shortBlocks = MakeBass(44100, 1), longBlock = MakeBass(44100, 1);
    shortBlocks->SetOnsets(onsets.data(), 3, a.data(), 3);
    longBlock->SetOnsets(onsets.data(), 3, b.data(), 3);
    shortBlocks->SetRange(80000, 0, 0);
    longBlock->SetRange(80000, 0, 0);
    std::vector<float> s1 = Sine(60.0, 0.4, 80000), s2 = s1;
    Feed(*shortBlocks, s1, 512);
    // The single block of 80000 samples must match 512-sample blocks to within 1e-6.
    Feed(*longBlock, s2, 80000);  // more than one filter chunk
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f);
}

TEST(BassIntensity, ValuesDoNotDependOnBlockLengths)
{
    // Onsets inside the mirrored first half window, two due at the same
    // sample, and late ones whose windows reach past the segment's end, where
    // the window mirrors what it holds; the audio goes on past the segment.
    // Blocks of one sample are the reference: every other length must give
    // the same values to the bit.
    const std::vector<int> onsets = {100, 101, 101, 1800, 5000, 17000, 19000, 19500};
    const int segment = 20000;
    const int fed = segment + 4000;
    auto valuesFor = [&](int blockSize) {
        std::vector<float> values(onsets.size(), kUnset);
        BassPtr bass = MakeBass(44100, 1);
        bass->SetOnsets(onsets.data(), static_cast<int>(onsets.size()), values.data(), static_cast<int>(values.size()));
        bass->SetRange(segment, 0, 0);
        std::vector<float> signal = Sine(50.0, 0.4, fed);
        for (int i = 0; i < fed; ++i)
            signal[static_cast<std::size_t>(i)] += static_cast<float>((i * 7919) % 101) * 0.001f;
        Feed(*bass, signal, blockSize);
        return values;
    };
    const std::vector<float> reference = valuesFor(1);
    for (float v : reference)
        EXPECT_NE(v, kUnset);
    // The sizes include 1764, half the window, 3000, and the whole stream in one block.
    for (int blockSize : {2, 7, 512, 1764, 3000, fed})
    {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(valuesFor(blockSize), reference);
    }
}

TEST(BassIntensity, RejectsBadArguments)
{
    CBassIntensity* bass = nullptr;
    struct Create
    {
        int rate, channels;
        float frequency, seconds;
    };
    // Zero channels, zero sample rate, a 5 Hz target, and a window of zero, NaN-target or negative
    // length must each be refused and leave the pointer null.
    for (const Create& c : {Create {44100, 0, 100.0f, 0.08f}, Create {0, 1, 100.0f, 0.08f},
                            Create {44100, 1, 5.0f, 0.08f}, Create {44100, 1, 100.0f, 0.0f},
                            Create {44100, 1, NAN, 0.08f}, Create {44100, 1, 100.0f, -1.0f}})
    {
        EXPECT_EQ(CBassIntensity::CreateInstance(&bass, c.rate, c.channels, c.frequency, c.seconds),
                  kVynErrInvalidArgument);
        EXPECT_EQ(bass, nullptr);
    }
    BassPtr ok = MakeBass(44100, 1);
    const int positions[] = {1};
    float values[1];
    EXPECT_EQ(ok->SetOnsets(nullptr, 1, values, 1), kVynErrInvalidArgument);
    EXPECT_EQ(ok->SetOnsets(positions, 1, nullptr, 1), kVynErrInvalidArgument);
    EXPECT_EQ(ok->SetOnsets(positions, -1, values, 1), kVynErrInvalidArgument);
    EXPECT_EQ(ok->SetRange(-1, 0, 0), kVynErrInvalidArgument);
    EXPECT_EQ(ok->SetRange(10, -1, 0), kVynErrInvalidArgument);
    float block[4] = {};
    float* channels[] = {block};
    EXPECT_EQ(ok->Process(nullptr, 4), kVynErrInvalidArgument);
    EXPECT_EQ(ok->Process(channels, -1), kVynErrInvalidArgument);
    // A block of zero samples is accepted.
    EXPECT_EQ(ok->Process(channels, 0), kVynErrNone);
}

} // namespace
