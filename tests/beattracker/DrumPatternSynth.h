#pragma once
// Synthetic test pieces for the beat-tracker engines: a drum pattern with a
// kick on the first beat of every bar (a 60 -> 40 Hz decaying sine of 120 ms),
// a snare on the backbeats, a 10 ms hi-hat on every eighth note and,
// optionally, a bass note and a three-note chord that change at every bar.
// Noise comes from a fixed seed, so every call with the same options gives
// the same samples.

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace drumsynth
{

struct Options
{
    double bpm = 120.0;
    int beatsPerBar = 4;
    int sampleRate = 44100;
    int channels = 2;
    double seconds = 30.0;
    bool withBass = true;
    bool clicksOnly = false;   // a short click on every beat instead of the drum kit
    double firstBeatSeconds = 0.5;
    uint32_t seed = 12345;
};

class Noise
{
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 1u) {}
    // Uniform in [-1, 1).
    float Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t state;
};

inline double BeatSeconds(const Options& o, long k)
{
    return o.firstBeatSeconds + k * 60.0 / o.bpm;
}

// Channel-major samples, o.channels rows of round(seconds * sampleRate).
inline std::vector<std::vector<float>> Render(const Options& o)
{
    const int sr = o.sampleRate;
    const long n = static_cast<long>(std::lround(o.seconds * sr));
    std::vector<float> mono(static_cast<size_t>(n), 0.0f);
    Noise noise(o.seed);
    const double pi = 3.14159265358979323846;
    auto add = [&](long at, long length, auto&& sample) {
        for (long i = 0; i < length && at + i < n; ++i)
        {
            if (at + i >= 0)
                mono[static_cast<size_t>(at + i)] += sample(i);
        }
    };

    const double beat = 60.0 / o.bpm;
    for (long k = 0;; ++k)
    {
        const double t = BeatSeconds(o, k);
        if (t >= o.seconds)
            break;
        const long at = std::lround(t * sr);
        const int inBar = static_cast<int>(k % o.beatsPerBar);
        if (o.clicksOnly)
        {
            const float gain = inBar == 0 ? 0.9f : 0.5f;
            add(at, sr / 200, [&](long i) { return gain * std::exp(-i / (0.001 * sr)) * noise.Next(); });
            continue;
        }
        if (inBar == 0)
        {
            double phase = 0.0;
            add(at, sr * 12 / 100, [&](long i) {
                const double s = static_cast<double>(i) / sr;
                const double f = 60.0 - 20.0 * s / 0.12;
                phase += 2.0 * pi * f / sr;
                return static_cast<float>(0.8 * std::exp(-s / 0.05) * std::sin(phase));
            });
        }
        if (inBar % 2 == 1)
        {
            add(at, sr / 10, [&](long i) {
                const double s = static_cast<double>(i) / sr;
                const double env = std::exp(-s / 0.03);
                return static_cast<float>(env * (0.4 * noise.Next() + 0.2 * std::sin(2.0 * pi * 180.0 * s)));
            });
        }
        for (int half = 0; half < 2; ++half)
        {
            const long hat = std::lround((t + half * beat / 2.0) * sr);
            float previous = 0.0f;
            add(hat, sr / 100, [&](long i) {
                const float x = noise.Next();
                const float y = x - previous;
                previous = x;
                return 0.12f * y * static_cast<float>(std::exp(-static_cast<double>(i) / (0.003 * sr)));
            });
        }
    }

    if (o.withBass && !o.clicksOnly)
    {
        // Roots of a four-bar progression (A, F, C, G) and their triads; each
        // bar restarts its notes with a decaying envelope. The sines run as
        // rotating phasors, which is much cheaper than a sine per sample.
        const double roots[4] = {55.0, 43.65, 65.41, 49.0};
        const double third[4] = {1.1892, 1.2599, 1.2599, 1.2599};
        const double barSeconds = beat * o.beatsPerBar;
        const double decay = std::exp(-1.0 / (barSeconds * 0.6 * sr));
        for (long bar = 0;; ++bar)
        {
            const long from = std::lround((o.firstBeatSeconds + bar * barSeconds) * sr);
            const long to = std::min(n, std::lround((o.firstBeatSeconds + (bar + 1) * barSeconds) * sr));
            if (from >= n)
                break;
            const int chord = static_cast<int>(bar % 4);
            const double r = roots[chord];
            const double c = r * 4.0;
            const double freqs[4] = {r, c, c * third[chord], c * 1.4983};
            const double gains[4] = {0.25, 0.06, 0.06, 0.06};
            double re[4];
            double im[4];
            double stepRe[4];
            double stepIm[4];
            for (int k = 0; k < 4; ++k)
            {
                re[k] = 1.0;
                im[k] = 0.0;
                stepRe[k] = std::cos(2.0 * pi * freqs[k] / sr);
                stepIm[k] = std::sin(2.0 * pi * freqs[k] / sr);
            }
            double env = 1.0;
            for (long i = std::max(from, 0L); i < to; ++i)
            {
                double v = 0.0;
                for (int k = 0; k < 4; ++k)
                {
                    v += gains[k] * im[k];
                    const double nr = re[k] * stepRe[k] - im[k] * stepIm[k];
                    im[k] = re[k] * stepIm[k] + im[k] * stepRe[k];
                    re[k] = nr;
                }
                mono[static_cast<size_t>(i)] += static_cast<float>(env * v);
                env *= decay;
            }
        }
    }

    std::vector<std::vector<float>> out(static_cast<size_t>(o.channels), mono);
    for (int c = 1; c < o.channels; ++c)
    {
        for (auto& x : out[static_cast<size_t>(c)])
            x *= 0.8f;
    }
    return out;
}

} // namespace drumsynth
