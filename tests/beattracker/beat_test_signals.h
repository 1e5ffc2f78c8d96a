#pragma once
// Synthetic pieces for the onset and beat tracking tests: click tracks and a
// kick/snare/hi-hat loop on a known grid, with optional timing jitter and a
// low noise floor. Every event time is known exactly (as a sample index), so a
// test can measure how far a mark lies from the event that caused it. Noise
// comes from a fixed seed: the same options always give the same samples.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace beatsignals
{

class Noise
{
public:
    explicit Noise(uint32_t seed) : state(seed != 0 ? seed : 1u) {}
    // Uniform in [-1, 1).
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    uint32_t state;
};

enum class Kind
{
    Clicks,   // a 5 ms noise burst (1 ms decay) on every beat
    DrumLoop, // kick on beats 1 and 3, snare on 2 and 4, hi-hat on every eighth
};

struct Piece
{
    Kind kind = Kind::Clicks;
    int sampleRate = 44100;
    double bpm = 120.0;
    double seconds = 10.0;
    double firstBeatSeconds = 0.5;
    double jitterSeconds = 0.0;    // each event moved by a uniform offset within +/- this
    float noiseFloor = 0.0f;       // amplitude of a steady noise floor from the start
    uint32_t seed = 7;
};

struct Rendered
{
    std::vector<float> mono;
    std::vector<long> beats;     // sample index of every beat event
    std::vector<long> halfBeats; // every beat and off-beat event (drum loop: all eighths)
};

inline Rendered Render(const Piece& p)
{
    const double sr = p.sampleRate;
    const long n = std::lround(p.seconds * sr);
    Rendered out;
    out.mono.assign(static_cast<size_t>(n), 0.0f);
    Noise noise(p.seed);
    Noise jitter(p.seed * 31u + 3u);
    const double pi = 3.14159265358979323846;

    auto add = [&](long at, long length, auto&& sample) {
        for (long i = 0; i < length && at + i < n; ++i)
            if (at + i >= 0)
                out.mono[static_cast<size_t>(at + i)] += sample(i);
    };

    const double halfBeat = 30.0 / p.bpm;
    for (long k = 0;; ++k)
    {
        const double nominal = p.firstBeatSeconds + k * halfBeat;
        if (nominal >= p.seconds - 0.05)
            break;
        const double offset = p.jitterSeconds * jitter.Next();
        const long at = std::lround((nominal + offset) * sr);
        const bool onBeat = k % 2 == 0;
        if (p.kind == Kind::Clicks)
        {
            if (!onBeat)
                continue;
            add(at, std::lround(0.005 * sr),
                [&](long i) { return static_cast<float>(0.8 * std::exp(-(i / sr) / 0.001)) * noise.Next(); });
            out.beats.push_back(at);
            out.halfBeats.push_back(at);
            continue;
        }
        const long beat = k / 2;
        if (onBeat && beat % 2 == 0)
        {
            // Kick: a decaying sine gliding from 150 to 50 Hz.
            double phase = 0.0;
            add(at, std::lround(0.15 * sr), [&](long i) {
                const double t = i / sr;
                phase += 2.0 * pi * (50.0 + 100.0 * std::exp(-t / 0.03)) / sr;
                return static_cast<float>(0.9 * std::exp(-t / 0.05) * std::sin(phase));
            });
        }
        else if (onBeat)
        {
            // Snare: noise and a 200 Hz body.
            add(at, std::lround(0.12 * sr), [&](long i) {
                const double t = i / sr;
                return static_cast<float>(std::exp(-t / 0.04) *
                                          (0.5 * noise.Next() + 0.3 * std::sin(2.0 * pi * 200.0 * t)));
            });
        }
        // Hi-hat on every eighth: short, bright noise.
        float previous = 0.0f;
        add(at, std::lround(0.03 * sr), [&](long i) {
            const float white = noise.Next();
            const float bright = white - previous;
            previous = white;
            return static_cast<float>(0.25 * std::exp(-(i / sr) / 0.008)) * bright;
        });
        if (onBeat)
            out.beats.push_back(at);
        out.halfBeats.push_back(at);
    }
    if (p.noiseFloor > 0.0f)
        for (float& x : out.mono)
            x += p.noiseFloor * noise.Next();
    return out;
}

// Distance (samples) from x to the nearest entry of a sorted list.
inline long NearestDistance(const std::vector<long>& sorted, long x)
{
    auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
    long best = 0x7fffffffL;
    if (it != sorted.end())
        best = std::min(best, std::labs(*it - x));
    if (it != sorted.begin())
        best = std::min(best, std::labs(*(it - 1) - x));
    return best;
}

inline double Percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

} // namespace beatsignals
