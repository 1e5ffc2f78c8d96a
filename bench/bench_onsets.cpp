// Onsets of a 5-minute stereo 44.1 kHz piece: one onset tracker fed in the
// application's 512-sample blocks, then Finish (flush and merge). The piece is
// a synthetic drum loop at 120 BPM with a little noise, made once up front.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "beattracker/COnsetTracking.h"
#include "beattracker/PulsorParts.h"

namespace
{

constexpr int kSampleRate = 44100;
constexpr int kSeconds = 300;
constexpr int kBlock = 512;

struct StereoPiece
{
    std::vector<float> left;
    std::vector<float> right;
};

const StereoPiece& Piece()
{
    // The piece is synthesised once on first use, before the timed loop, and shared by every
    // iteration.
    static const StereoPiece piece = [] {
        // 300 s × 44100 = 13,230,000 samples per channel.
        const size_t n = static_cast<size_t>(kSampleRate) * kSeconds;
        StereoPiece p;
        p.left.assign(n, 0.0f);
        p.right.assign(n, 0.0f);
        uint32_t state = 12345u;
        auto noise = [&state] {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits scaled by 2/2^24 minus 1 give noise in [-1, 1).
            return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
        };
        // 11025 samples = 0.25 s, half of a 0.5 s beat at 120 BPM. k counts these steps: a kick on
        // every fourth step (k % 4 == 0) and a snare two steps later (k % 4 == 2).
        const size_t eighth = static_cast<size_t>(kSampleRate) / 4; // 120 BPM
        const double pi = 3.14159265358979323846;
        for (size_t start = 0, k = 0; start < n; start += eighth, ++k)
        {
            // Each hit lasts 1/8 s (5512 samples), half the spacing between hits. The bound on
            // start + i clips the last hits at the end of the piece.
            for (size_t i = 0; i < static_cast<size_t>(kSampleRate) / 8 && start + i < n; ++i)
            {
                const double t = static_cast<double>(i) / kSampleRate;
                float x = static_cast<float>(0.2 * std::exp(-t / 0.01)) * noise(); // hi-hat
                if (k % 4 == 0)
                    x += static_cast<float>(0.8 * std::exp(-t / 0.05) * std::sin(2.0 * pi * 60.0 * t)); // kick
                if (k % 4 == 2)
                    x += static_cast<float>(0.5 * std::exp(-t / 0.04)) * noise(); // snare
                p.left[start + i] += x;
                // The right channel carries the same hits at 0.8 times the level.
                p.right[start + i] += 0.8f * x;
            }
        }
        // A faint noise floor across the whole piece, so no stretch of it is digital silence.
        for (size_t i = 0; i < n; ++i)
        {
            p.left[i] += 0.001f * noise();
            p.right[i] += 0.001f * noise();
        }
        return p;
    }();
    return piece;
}

void BM_OnsetsOfFiveMinutesStereo(benchmark::State& state)
{
    const StereoPiece& piece = Piece();
    const size_t n = piece.left.size();
    int marks = 0;
    for (auto _ : state)
    {
        COnsetTracking* tracker = nullptr;
        COnsetTracking::CreateInstance(&tracker, kSampleRate, 2, 0, 1, nullptr, 0);
        for (size_t i = 0; i < n; i += kBlock)
        {
            const float* channels[2] = {piece.left.data() + i, piece.right.data() + i};
            // The final block is shorter: 25,839 full blocks cover 13,229,568 samples, leaving
            // 432.
            tracker->Process(channels, static_cast<int>(std::min<size_t>(kBlock, n - i)));
        }
        // Finish comes after the last block, and the mark count is read only after it.
        tracker->Finish();
        marks = tracker->GetNumMarks();
        benchmark::DoNotOptimize(marks);
        DestroyInstance(&tracker);
    }
    // The reported onset count is that of the last iteration.
    state.counters["onsets"] = marks;
    state.counters["audioSeconds"] = kSeconds;
}

// MinTime(2.0) repeats the whole piece until at least 2 s of runs have been measured.
BENCHMARK(BM_OnsetsOfFiveMinutesStereo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
