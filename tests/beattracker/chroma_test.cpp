/*
 * Unit tests for the CChroma pitch-class analyser, checked through its public calls only. Each
 * test builds an analyser with MakeChroma, which hands ownership to a unique_ptr whose deleter
 * calls DestroyInstance. It feeds sine mixtures from Tones through Process, either directly or in
 * blocks via ChromaOf, and then reads one profile with GetChroma. The checks cover the frame and
 * hop chosen per sample rate, the bin ranges of pitch classes, tones landing in their own classes,
 * the reset after each profile, and silence. They also check that block size, channel count and
 * thread give the same result, a very high rate, and argument rejection.
 */
#include "beattracker/CChroma.h"
#include "beattracker/PulsorParts.h"
#include "vectorlib/vynf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

struct ChromaDeleter
{
    void operator()(CChroma* c) const { DestroyInstance(&c); }
};
using ChromaPtr = std::unique_ptr<CChroma, ChromaDeleter>;

ChromaPtr MakeChroma(int sampleRate, int numChannels)
{
    CChroma* c = nullptr;
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. If creation fails, a null ChromaPtr is returned.
    EXPECT_EQ(CChroma::CreateInstance(&c, sampleRate, numChannels), kVynErrNone);
    return ChromaPtr(c);
}

std::vector<float> Tones(const std::vector<double>& frequencies, int sampleRate, int length)
{
    std::vector<float> signal(static_cast<std::size_t>(length), 0.0f);
    for (double f : frequencies)
        for (int i = 0; i < length; ++i)
            signal[static_cast<std::size_t>(i)] += static_cast<float>(0.3 * std::sin(2.0 * kPi * f * i / sampleRate));
    return signal;
}

std::vector<float> ChromaOf(CChroma& chroma, std::vector<float> signal, int blockSize)
{
    for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t>(blockSize))
    {
        // Only one channel pointer is passed, so ChromaOf suits mono analysers only.
        float* channels[] = {signal.data() + start};
        // The last block may be short: 44100 samples in blocks of 1024 give 43 full blocks and one
        // of 68.
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), signal.size() - start));
        EXPECT_EQ(chroma.Process(channels, n), kVynErrNone);
    }
    // The output is prefilled with -1 so that any class GetChroma fails to write stands out.
    std::vector<float> out(CChroma::kNumPitchClasses, -1.0f);
    EXPECT_EQ(chroma.GetChroma(out.data()), kVynErrNone);
    return out;
}

// A bin inside the range of exactly one pitch class (the end bins of each
// range are shared with the neighbouring classes).
int SingleClassBin(const CChroma& chroma, int pitchClass, int octave)
{
    int lo = 0, hi = 0;
    chroma.GetPitchBins(pitchClass, octave, &lo, &hi);
    // A gap of at least two guarantees the midpoint lies strictly between the shared end bins.
    EXPECT_GE(hi - lo, 2) << "no bin of its own";
    // For a range of 41 to 44 this picks 42, which belongs to that class alone.
    return (lo + hi) / 2;
}

TEST(Chroma, FrameAndHopFollowTheSampleRate)
{
    struct Case
    {
        int rate, frame, hop;
    };
    // The hop is not always a quarter of the frame: 48000 and 96000 give 1115 and 2229, so both
    // are checked.
    for (const Case& c : {Case {44100, 4096, 1024}, Case {22050, 2048, 512}, Case {11025, 1024, 256},
                          Case {96000, 8192, 2229}, Case {48000, 4096, 1115}, Case {8000, 512, 186},
                          Case {176400, 16384, 4096}})
    {
        SCOPED_TRACE(c.rate);
        ChromaPtr chroma = MakeChroma(c.rate, 1);
        EXPECT_EQ(chroma->GetFrameSize(), c.frame);
        EXPECT_EQ(chroma->GetHop(), c.hop);
    }
}

TEST(Chroma, PitchClassesSumTheirBinRanges)
{
    struct Case
    {
        int pitchClass, octave, lo, hi;
        const char* name;
    };
    ChromaPtr chroma = MakeChroma(44100, 1);
    // C#3's range is the single bin 12, which is also C3's last bin.
    for (const Case& c : {Case {9, 4, 39, 41, "A4"}, Case {10, 4, 41, 44, "A#4"}, Case {0, 3, 11, 12, "C3"},
                          Case {1, 3, 12, 12, "C#3"}})
    {
        SCOPED_TRACE(c.name);
        int lo = -1, hi = -1;
        chroma->GetPitchBins(c.pitchClass, c.octave, &lo, &hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
}

TEST(Chroma, ToneOnABinOfOneClassGivesThatClassAlone)
{
    const int rate = 44100;
    for (int pitchClass : {0, 4, 7, 9, 11})
    {
        SCOPED_TRACE(pitchClass);
        ChromaPtr chroma = MakeChroma(rate, 1);
        const int bin = SingleClassBin(*chroma, pitchClass, 5);
        // Choosing f as bin * rate / frameSize centres the tone on a bin, e.g. bin 40 at 44100 Hz
        // with a 4096 frame gives about 430.7 Hz.
        const double f = bin * static_cast<double>(rate) / chroma->GetFrameSize();
        const std::vector<float> out = ChromaOf(*chroma, Tones({f}, rate, rate), 1024);
        for (int p = 0; p < CChroma::kNumPitchClasses; ++p)
            EXPECT_NEAR(out[static_cast<std::size_t>(p)], p == pitchClass ? 1.0f : 0.0f, 1e-3f) << "class " << p;
    }
}

TEST(Chroma, TriadPutsItsThreeClassesOnTop)
{
    const int rate = 44100;
    ChromaPtr chroma = MakeChroma(rate, 1);
    const int triad[] = {0, 4, 7};  // C, E, G
    std::vector<double> frequencies;
    for (int p : triad)
        frequencies.push_back(SingleClassBin(*chroma, p, 5) * static_cast<double>(rate) / chroma->GetFrameSize());
    // Two seconds gives many frames, so the three classes settle well above the others.
    const std::vector<float> out = ChromaOf(*chroma, Tones(frequencies, rate, 2 * rate), 1024);
    for (int p = 0; p < CChroma::kNumPitchClasses; ++p)
    {
        const bool inTriad = std::find(std::begin(triad), std::end(triad), p) != std::end(triad);
        if (inTriad)
            EXPECT_GT(out[static_cast<std::size_t>(p)], 0.7f) << "class " << p;
        else
            EXPECT_LT(out[static_cast<std::size_t>(p)], 0.05f) << "class " << p;
    }
}

TEST(Chroma, SecondProfileWithoutNewAudioIsZero)
{
    ChromaPtr chroma = MakeChroma(44100, 1);
    const std::vector<float> first = ChromaOf(*chroma, Tones({440.0}, 44100, 20000), 1024);
    // Profiles are normalised, so the strongest class is exactly 1.
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), 1.0f);
    std::vector<float> second(CChroma::kNumPitchClasses, -1.0f);
    EXPECT_EQ(chroma->GetChroma(second.data()), kVynErrNone);
    // GetChroma clears what it gathered, so a second call with no audio in between reads all
    // zeros.
    EXPECT_EQ(second, std::vector<float>(CChroma::kNumPitchClasses, 0.0f));
}

TEST(Chroma, SilenceGivesZerosNeverNaN)
{
    for (int rate : {8000, 16000, 44100})
    {
        SCOPED_TRACE(rate);
        ChromaPtr chroma = MakeChroma(rate, 2);
        std::vector<float> left(static_cast<std::size_t>(rate), 0.0f), right = left;
        float* channels[] = {left.data(), right.data()};
        ASSERT_EQ(chroma->Process(channels, rate), kVynErrNone);
        std::vector<float> out(CChroma::kNumPitchClasses, -1.0f);
        ASSERT_EQ(chroma->GetChroma(out.data()), kVynErrNone);
        // Here the largest class is 0, so the normalising division must be skipped rather than
        // producing NaN.
        EXPECT_EQ(out, std::vector<float>(CChroma::kNumPitchClasses, 0.0f));
    }
}

TEST(Chroma, BlockSizeDoesNotChangeTheProfile)
{
    // Blocks far larger than the ring are taken in pieces.
    const std::vector<float> signal = Tones({261.63, 329.63, 392.0, 110.0}, 44100, 3 * 44100);
    ChromaPtr a = MakeChroma(44100, 1), b = MakeChroma(44100, 1), c = MakeChroma(44100, 1);
    const std::vector<float> reference = ChromaOf(*a, signal, 1024);
    // Exact equality means block boundaries, including a block of 77 and one holding the whole
    // signal, must not change any arithmetic.
    EXPECT_EQ(ChromaOf(*b, signal, 77), reference);
    EXPECT_EQ(ChromaOf(*c, signal, static_cast<int>(signal.size())), reference);
}

TEST(Chroma, ChannelsAreAveraged)
{
    const std::vector<float> tone = Tones({440.0, 660.0}, 44100, 44100);
    ChromaPtr mono = MakeChroma(44100, 1), stereo = MakeChroma(44100, 2);
    const std::vector<float> expected = ChromaOf(*mono, tone, 1024);
    std::vector<float> left = tone, right = tone;
    float* channels[] = {left.data(), right.data()};
    // Both channels are identical, so their mean equals the mono signal and the profile must match
    // bit for bit.
    ASSERT_EQ(stereo->Process(channels, static_cast<int>(tone.size())), kVynErrNone);
    std::vector<float> out(CChroma::kNumPitchClasses);
    ASSERT_EQ(stereo->GetChroma(out.data()), kVynErrNone);
    EXPECT_EQ(out, expected);
}

TEST(Chroma, FreshAnalysersOnFreshThreadsAgreeBitForBit)
{
    for (int rate : {44100, 16000})
    {
        SCOPED_TRACE(rate);
        const std::vector<float> signal = Tones({196.0, 247.0, 294.0, 523.0}, rate, rate);
        std::vector<float> results[2];
        for (std::vector<float>& result : results)
        {
            // Each analyser is created and run inside its own thread. Joining before the next one
            // starts makes them run one after another on fresh threads.
            std::thread worker([&] {
                ChromaPtr chroma = MakeChroma(rate, 1);
                result = ChromaOf(*chroma, signal, 1000);
            });
            worker.join();
        }
        EXPECT_EQ(results[0], results[1]);
        // This guards against both results agreeing only because both are all zeros.
        EXPECT_GT(*std::max_element(results[0].begin(), results[0].end()), 0.0f);
    }
}

TEST(Chroma, VeryHighRateUsesItsLargeFrame)
{
    // 400 kHz needs a 65536-sample frame, larger than the default input buffer.
    ChromaPtr chroma = MakeChroma(400000, 1);
    EXPECT_EQ(chroma->GetFrameSize(), 65536);
    // 70000 samples is more than one 65536-sample frame.
    const std::vector<float> out = ChromaOf(*chroma, Tones({440.0}, 400000, 70000), 4096);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1.0f);
}

TEST(Chroma, RejectsBadArguments)
{
    CChroma* chroma = nullptr;
    EXPECT_EQ(CChroma::CreateInstance(&chroma, 44100, 0), kVynErrInvalidArgument);
    // A failed CreateInstance leaves the output pointer null.
    EXPECT_EQ(chroma, nullptr);
    EXPECT_EQ(CChroma::CreateInstance(&chroma, 0, 1), kVynErrInvalidArgument);
    EXPECT_EQ(CChroma::CreateInstance(&chroma, 2000000, 1), kVynErrInvalidArgument);
    EXPECT_EQ(CChroma::CreateInstance(nullptr, 44100, 1), kVynErrInvalidArgument);

    ChromaPtr ok = MakeChroma(44100, 2);
    std::vector<float> block(16, 0.0f);
    float* channels[] = {block.data(), block.data()};
    float* withNull[] = {block.data(), nullptr};
    EXPECT_EQ(ok->Process(nullptr, 16), kVynErrInvalidArgument);
    EXPECT_EQ(ok->Process(channels, -1), kVynErrInvalidArgument);
    EXPECT_EQ(ok->Process(withNull, 16), kVynErrInvalidArgument);
    // A zero-length block is accepted as a no-op, unlike a negative length.
    EXPECT_EQ(ok->Process(channels, 0), kVynErrNone);
    EXPECT_EQ(ok->GetChroma(nullptr), kVynErrInvalidArgument);
    CChroma* none = nullptr;
    // Destroying through a pointer that is already null is rejected.
    EXPECT_EQ(DestroyInstance(&none), kVynErrInvalidArgument);
}

} // namespace
