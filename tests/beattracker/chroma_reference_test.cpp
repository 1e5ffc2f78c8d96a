// The chroma analyser takes a bin's phase only for the bins that can still
// count. Here a plain reference that takes the phase of every bin of every
// frame, as the analysis is defined, must give the same profiles bit for bit
// at each vector level, over a generated piece with drums, bass, chords and a
// melody with vibrato, fed in odd blocks and asked for profiles at onset-like
// intervals (some shorter than a frame, some ending in a part frame).

#include "DrumPatternSynth.h"
#include "beattracker/CChroma.h"
#include "beattracker/PulsorParts.h"
#include "vectorlib/vynf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

struct ChromaDeleter
{
    void operator()(CChroma* c) const { DestroyInstance(&c); }
};
using ChromaPtr = std::unique_ptr<CChroma, ChromaDeleter>;

struct FftDeleter
{
    void operator()(CvynfFFT_If* f) const { vynfFunctionTable.DestroyFft(&f); }
};

struct FloatsDeleter
{
    void operator()(float* p) const { vynfFunctionTable.Free(&p); }
};
using Floats = std::unique_ptr<float, FloatsDeleter>;

Floats ZeroedFloats(int n)
{
    Floats p(vynfFunctionTable.Alloc(n));
    vynfFunctionTable.Zero(p.get(), n);
    return p;
}

// The analysis written out the direct way: the channel mean in one growing
// buffer, every frame's phases through PhasePerm at once, and the tests of a
// bin in the order threshold, phase, peak. It borrows only the frame layout
// and the pitch-class bin ranges from the analyser under test.
class ReferenceChroma
{
public:
    ReferenceChroma(const CChroma& layout, int sampleRate_, int numChannels_)
        : shape(layout),
          sampleRate(sampleRate_),
          numChannels(numChannels_),
          frameSize(layout.GetFrameSize()),
          hop(layout.GetHop()),
          input(ZeroedFloats(std::max(32768, frameSize))),
          magnitude(ZeroedFloats(frameSize)),
          phase(ZeroedFloats(frameSize)),
          previousPhase(ZeroedFloats(frameSize)),
          accumulated(static_cast<std::size_t>(frameSize / 2), 0.0f)
    {
        CvynfFFT_If* f = nullptr;
        EXPECT_EQ(vynfFunctionTable.CreateFft(&f, frameSize, 1, CvynfFFT_If::kHann), kVynErrNone);
        fft.reset(f);
    }

    void Process(const std::vector<float*>& channels, int n)
    {
        const float scale = 1.0f / static_cast<float>(numChannels);
        for (int i = 0; i < n; ++i)
        {
            float sum = channels[0][i];
            for (int c = 1; c < numChannels; ++c)
                sum += channels[static_cast<std::size_t>(c)][i];
            pending.push_back(numChannels > 1 ? sum * scale : sum);
        }
        while (static_cast<int>(pending.size()) - start >= frameSize)
            Frame(frameSize);
    }

    std::vector<float> GetChroma()
    {
        std::vector<float> out(CChroma::kNumPitchClasses, 0.0f);
        if (frameCount < 1)
            return out;  // nothing analysed: the audio waits for the next call
        const int remaining = static_cast<int>(pending.size()) - start;
        if (remaining > 0)
            Frame(remaining);
        const float scale = 1.0f / static_cast<float>(frameCount);
        for (float& a : accumulated)
        {
            const float mean = a * scale;
            a = mean * mean;
        }
        for (int p = 0; p < CChroma::kNumPitchClasses; ++p)
        {
            float& sum = out[static_cast<std::size_t>(p)];
            for (int octave = 3; octave <= 8; ++octave)
            {
                int lo = 0, hi = -1;
                shape.GetPitchBins(p, octave, &lo, &hi);
                for (int k = lo; k <= hi; ++k)
                    sum += accumulated[static_cast<std::size_t>(k)];
            }
            sum = std::sqrt(sum);
        }
        const float largest = *std::max_element(out.begin(), out.end());
        if (largest > 0.0f)
            for (float& x : out)
                x = x / largest;

        std::fill(accumulated.begin(), accumulated.end(), 0.0f);
        pending.clear();
        start = 0;
        frameCount = 0;
        return out;
    }

    // How often the phase test kept and dropped a bin that passed the
    // threshold, over the whole run.
    long phaseKept = 0;
    long phaseDropped = 0;

private:
    void Frame(int n)
    {
        const int half = frameSize / 2;
        const float rate = static_cast<float>(sampleRate);
        const float nyquist = rate / 2.0f;
        const float maxDeviation = nyquist * 0.5f / static_cast<float>(half - 1);
        const float pi = 3.1415927f;
        const float twoPi = 6.2831855f;
        const float margin = 0.001f;
        const int bandEdges[] = {0, 28, 60, 100, 158, 254, 440, 800, half};
        constexpr int kEdges = 9;

        float* in = input.get();
        float* m = magnitude.get();
        vynfFunctionTable.Zero(in, frameSize);
        std::copy(pending.begin() + start, pending.begin() + start + n, in);
        fft->Forward(in, in);
        vynfFunctionTable.PhasePerm(phase.get(), in, half);
        vynfFunctionTable.MagnitudePerm(m, in, half);

        float meanAll = 0.0f;
        vynfFunctionTable.Mean(m, &meanAll, half);
        const float hopF = static_cast<float>(hop);
        for (int b = 0; b + 1 < kEdges; ++b)
        {
            const int from = std::min(bandEdges[b], half);
            const int to = std::min(bandEdges[b + 1], half);
            // Each band's threshold leaves out its own last bin, except the first.
            const int count = b == 0 ? to - from : to - from - 1;
            float mean = 0.0f;
            if (count >= 1)
                vynfFunctionTable.Mean(m + from, &mean, count);
            const float threshold = std::max(meanAll, mean);
            for (int i = from; i < to; ++i)
            {
                float v = m[i];
                bool survived = true;
                if (v < threshold)
                {
                    v = 0.0f;
                    survived = false;
                }
                else if (v > 0.0f && frameCount > 0)
                {
                    const float expected = twoPi * hopF * static_cast<float>(i) / static_cast<float>(frameSize);
                    const float y = phase.get()[i] - previousPhase.get()[i] - expected;
                    const float u = y + pi;
                    const float wrapped = u + twoPi * std::floor(-u / twoPi) + pi;
                    const float instantaneous = (expected + wrapped) * rate / (twoPi * hopF);
                    const float binFrequency = nyquist * static_cast<float>(i) / static_cast<float>(half - 1);
                    if (std::fabs(instantaneous - binFrequency) > maxDeviation)
                    {
                        v = 0.0f;
                        survived = false;
                        ++phaseDropped;
                    }
                    else
                    {
                        ++phaseKept;
                    }
                }
                if (survived && i >= 2 && i <= half - 3)
                {
                    const bool peak = m[i] - m[i - 1] >= margin && m[i] - m[i + 1] >= margin
                                      && m[i - 1] - m[i - 2] >= margin && m[i + 1] - m[i + 2] >= margin;
                    if (!peak)
                        v = 0.0f;
                }
                accumulated[static_cast<std::size_t>(i)] += v;
            }
        }
        std::copy(phase.get(), phase.get() + half, previousPhase.get());
        start += hop;
        ++frameCount;
    }

    const CChroma& shape;
    int sampleRate;
    int numChannels;
    int frameSize;
    int hop;
    int frameCount = 0;
    int start = 0;  // first sample of the next frame in pending
    std::vector<float> pending;
    std::unique_ptr<CvynfFFT_If, FftDeleter> fft;
    Floats input, magnitude, phase, previousPhase;
    std::vector<float> accumulated;
};

// Drums, bass and chords from the shared synthesiser, with a melody of
// harmonic notes whose vibrato moves the partials off their bins.
std::vector<std::vector<float>> MusicLikePiece(int sampleRate, int channels, double seconds)
{
    drumsynth::Options o;
    o.sampleRate = sampleRate;
    o.channels = channels;
    o.seconds = seconds;
    o.bpm = 118.0;
    std::vector<std::vector<float>> piece = drumsynth::Render(o);
    const double pi = 3.14159265358979323846;
    const double melody[] = {440.0, 493.88, 523.25, 587.33, 659.26, 587.33, 523.25, 392.0};
    const double noteSeconds = 60.0 / o.bpm;
    double phase = 0.0;
    for (std::size_t i = 0; i < piece[0].size(); ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const auto note = static_cast<std::size_t>(t / noteSeconds);
        const double inNote = t - static_cast<double>(note) * noteSeconds;
        const double f = melody[note % 8] * (1.0 + 0.006 * std::sin(2.0 * pi * 5.5 * t));
        phase += 2.0 * pi * f / sampleRate;
        const double env = 0.12 * std::exp(-inNote / 0.4);
        const double s = env * (std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase));
        for (int c = 0; c < channels; ++c)
            piece[static_cast<std::size_t>(c)][i] += static_cast<float>(c == 1 ? 0.8 * s : s);
    }
    return piece;
}

std::uint32_t Bits(float x)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Binds the table as a processor with the given features would, and back to
// the best level when done.
class BoundLevel
{
public:
    explicit BoundLevel(int features)
    {
        vynfResetDispatch();
        if (features < 0)
            vynfInit(-1);
        else
            vynfInitWithFeatures(-1, features);
    }
    ~BoundLevel()
    {
        vynfResetDispatch();
        vynfInit(-1);
    }
    BoundLevel(const BoundLevel&) = delete;
    BoundLevel& operator=(const BoundLevel&) = delete;
};

TEST(ChromaAgainstAllPhases, ProfilesMatchBitForBitAtEveryLevel)
{
    struct Case
    {
        int level;
        int rate;
        int channels;
        const char* why;
    };
    const Case cases[] = {
        {kVynfLevelGeneric, 44100, 2, "generic level, stereo 44.1 kHz: the common file"},
        {kVynfLevelAVX, 44100, 2, "AVX level, stereo 44.1 kHz: what most machines run"},
        {kVynfLevelAVX, 48000, 1, "AVX level, mono 48 kHz: a hop that is no power of two"},
        {kVynfLevelGeneric, 22050, 2, "generic level, 22.05 kHz: a smaller frame"},
    };
    // Block sizes and profile lengths (samples at 44.1 kHz, scaled by rate)
    // that cycle through the piece; 900 is shorter than a frame.
    const int blocks[] = {512, 1000, 37, 4096, 2048, 1};
    const int intervals[] = {21000, 900, 30000, 13000, 52000, 8000};
    const double seconds = 10.0;

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        BoundLevel bound(c.level == kVynfLevelGeneric ? 0 : -1);
        if (vynfDispatchLevel.load() != c.level)
        {
            SUCCEED() << "not compared: this processor lacks vector level " << c.level;
            continue;
        }
        CChroma* raw = nullptr;
        ASSERT_EQ(CChroma::CreateInstance(&raw, c.rate, c.channels), kVynErrNone);
        ChromaPtr chroma(raw);
        ReferenceChroma reference(*chroma, c.rate, c.channels);

        std::vector<std::vector<float>> piece = MusicLikePiece(c.rate, c.channels, seconds);
        const int total = static_cast<int>(piece[0].size());
        int fed = 0, nextProfile = 0, block = 0, interval = 0, profiles = 0;
        while (fed < total)
        {
            if (fed >= nextProfile)
            {
                const std::vector<float> want = reference.GetChroma();
                std::vector<float> got(CChroma::kNumPitchClasses, -1.0f);
                ASSERT_EQ(chroma->GetChroma(got.data()), kVynErrNone);
                for (int p = 0; p < CChroma::kNumPitchClasses; ++p)
                    ASSERT_EQ(Bits(got[static_cast<std::size_t>(p)]), Bits(want[static_cast<std::size_t>(p)]))
                        << "profile " << profiles << ", class " << p << ": " << got[static_cast<std::size_t>(p)]
                        << " against " << want[static_cast<std::size_t>(p)];
                ++profiles;
                const int length = intervals[interval++ % std::size(intervals)];
                nextProfile = fed + static_cast<int>(static_cast<long long>(length) * c.rate / 44100);
            }
            const int n = std::min({blocks[block++ % std::size(blocks)], total - fed, nextProfile - fed});
            std::vector<float*> in;
            for (std::vector<float>& channel : piece)
                in.push_back(channel.data() + fed);
            ASSERT_EQ(chroma->Process(in.data(), n), kVynErrNone);
            reference.Process(in, n);
            fed += n;
        }
        // Without both outcomes of the phase test the comparison would not
        // show that the phases taken are the right ones.
        EXPECT_GT(reference.phaseKept, 100);
        EXPECT_GT(reference.phaseDropped, 100);
        EXPECT_GT(profiles, 10);
    }
}

} // namespace
