#pragma once
// A generated piece of music for measuring and testing the analysis on files
// of any length and rate: a run of "songs" of songMinutes minutes each, whose
// tempi cycle through 95, 110, 120, 128, 140, 150, 170 and 190 BPM. A song
// is built from 8-bar sections in the layout ABACABCD...: kick on the first
// beat, snare on the third, hi-hats on the eighths, and a sustained chord and
// noise band whose pitch and level belong to the section, so that sections
// differ in timbre but share the beat. Equal letters within a song are equal
// samples. The samples depend only on the arguments.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace testpiece
{

constexpr double kPi = 3.14159265358979323846;
constexpr int kBeatsPerBar = 4;
constexpr int kBarsPerSection = 8;
constexpr double kTempiBpm[] = { 95.0, 110.0, 120.0, 128.0, 140.0, 150.0, 170.0, 190.0 };
constexpr int kSectionsPerSong = 4;
// The order in which a song's sections follow each other, repeated.
constexpr int kLayout[] = { 0, 1, 0, 2, 0, 1, 2, 3 };

class Noise
{
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 1u) {}
    float next()    // uniform in [-1, 1)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) state / 2147483648.0f - 1.0f;
    }
private:
    uint32_t state;
};

// One mono section of kBarsPerSection bars at bpm: the chord on root (Hz)
// with noise of noiseLevel, the drums on top, every random value from one
// noise generator seeded with noiseSeed.
inline std::vector<float> renderSectionOf(uint32_t noiseSeed, double root, float noiseLevel, double bpm,
                                          double sampleRate)
{
    const double beat = 60.0 / bpm;
    const auto length = (size_t) std::llround(beat * kBeatsPerBar * kBarsPerSection * sampleRate);
    std::vector<float> mono(length, 0.0f);
    Noise noise(noiseSeed);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        const double chord = std::sin(2 * kPi * root * t) + 0.6 * std::sin(2 * kPi * root * 1.26 * t)
                           + 0.5 * std::sin(2 * kPi * root * 1.5 * t) + 0.3 * std::sin(2 * kPi * root * 4.0 * t);
        mono[i] = (float) (0.08 * chord) + noiseLevel * noise.next();
    }

    const int beats = kBeatsPerBar * kBarsPerSection;
    for (int k = 0; k < beats; ++k)
    {
        const auto at = (size_t) std::llround(k * beat * sampleRate);
        const int inBar = k % kBeatsPerBar;
        if (inBar == 0)
            for (size_t i = 0; i < (size_t) (0.12 * sampleRate) && at + i < length; ++i)
            {
                const double s = (double) i / sampleRate;
                mono[at + i] += (float) (0.8 * std::exp(-s / 0.05) * std::sin(2 * kPi * (60.0 - 150.0 * s) * s));
            }
        if (inBar == 2)
            for (size_t i = 0; i < (size_t) (0.1 * sampleRate) && at + i < length; ++i)
                mono[at + i] += (float) (0.4 * std::exp(-((double) i / sampleRate) / 0.03)) * noise.next();
        for (int half = 0; half < 2; ++half)
        {
            const auto hat = at + (size_t) std::llround(half * beat / 2 * sampleRate);
            for (size_t i = 0; i < (size_t) (0.01 * sampleRate) && hat + i < length; ++i)
                mono[hat + i] += 0.12f * (float) std::exp(-((double) i / sampleRate) / 0.003) * noise.next();
        }
    }
    return mono;
}

// One mono section of song number `song` at the song's tempo.
inline std::vector<float> renderSection(int song, int section, double bpm, double sampleRate)
{
    static const double roots[] = { 110.0, 146.83, 98.0, 130.81, 123.47, 87.31, 164.81, 116.54 };
    return renderSectionOf(0x9e3779b9u + (uint32_t) (song * 31 + section) * 7919u, roots[(song + section) % 8],
                           0.01f * (float) (section + 1), bpm, sampleRate);
}

// The tempo in BPM of song number `song` (0 first).
inline double SongTempo(int song)
{
    return kTempiBpm[song % 8];
}

// Hands the mono piece to sink(const float* samples, int count) in order, in
// pieces of at most one section: songs of songMinutes minutes, song number k
// (0 first) at tempoOf(k) BPM, until the piece is minutes long.
template <class TempoOf, class Sink>
void RenderSongs(double minutes, double sampleRate, double songMinutes, TempoOf&& tempoOf, Sink&& sink)
{
    const auto total = (int64_t) std::llround(minutes * 60.0 * sampleRate);
    const auto perSong = (int64_t) std::llround(songMinutes * 60.0 * sampleRate);
    int64_t written = 0;
    for (int song = 0; written < total; ++song)
    {
        const double bpm = tempoOf(song);
        std::vector<float> sections[kSectionsPerSong];
        for (int s = 0; s < kSectionsPerSong; ++s)
            sections[s] = renderSection(song, s, bpm, sampleRate);

        const int64_t songEnd = std::min(total, written + perSong);
        for (int k = 0; written < songEnd; ++k)
        {
            const auto& mono = sections[kLayout[k % 8]];
            const auto n = (int) std::min<int64_t>((int64_t) mono.size(), songEnd - written);
            sink(mono.data(), n);
            written += n;
        }
    }
}

// The piece whose song tempi cycle through kTempiBpm.
template <class Sink>
void Render(double minutes, double sampleRate, double songMinutes, Sink&& sink)
{
    RenderSongs(minutes, sampleRate, songMinutes, SongTempo, sink);
}

// A mix of nine songs of 5 minutes whose tempi jump up and down (95, 128,
// 110, 140, 120, 175, 100, 150 and 95 BPM), rendered as RenderSongs does.
constexpr double kMixTempiBpm[] = { 95.0, 128.0, 110.0, 140.0, 120.0, 175.0, 100.0, 150.0, 95.0 };
constexpr int kMixSongs = 9;
constexpr double kMixSongMinutes = 5.0;

inline double MixTempo(int song)
{
    return kMixTempiBpm[song % kMixSongs];
}

// The median distance in seconds between consecutive beats (positions in
// samples) whose first beat lies in [from, to) seconds; 0 when there is none:
// how a song of a tracked piece was followed.
inline double MedianGap(const std::vector<int>& beats, int sampleRate, double from, double to)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i)
    {
        const double t = beats[i - 1] / static_cast<double>(sampleRate);
        if (t >= from && t < to)
            gaps.push_back((beats[i] - beats[i - 1]) / static_cast<double>(sampleRate));
    }
    if (gaps.empty())
        return 0.0;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

} // namespace testpiece
