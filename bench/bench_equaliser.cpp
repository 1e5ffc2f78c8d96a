// Cost of the parametric equaliser over five minutes of stereo audio at
// 44.1 kHz, handed over in 1024-sample blocks: once with settled parameters,
// once after a 1000 -> 100 Hz glide has run to rest (float glides stall just
// short of their target, so such a filter never counts as settled), and
// once from creation, gliding throughout.
#include "beattracker/CParametricEq.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int kSampleRate = 44100;
constexpr int kSeconds = 300;
constexpr int kBlock = 1024;
constexpr int kChannels = 2;

std::vector<float> MakeSignal()
{
    // One mono channel of 300 s × 44100 = 13,230,000 samples, copied into both stereo channels for
    // every block.
    std::vector<float> signal(static_cast<std::size_t>(kSampleRate) * kSeconds);
    unsigned state = 12345u;
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the linear congruential state over 2^24 give [0, 1), so the noise
        // lies in [-0.5, 0.5).
        const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        // 0.0142 rad per sample at 44.1 kHz is a sine of about 99.7 Hz, near the 100 Hz target.
        signal[i] = 0.5f * std::sin(0.0142f * static_cast<float>(i)) + 0.1f * noise;
    }
    return signal;
}

enum class Setting
{
    Settled,
    GlideAtRest,
    Gliding
};

void RunEqualiser(benchmark::State& state, Setting setting)
{
    const std::vector<float> signal = MakeSignal();
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state)
    {
        // A fresh equaliser is built for each iteration with timing paused, so only Process is
        // measured and Gliding starts its glide again every time.
        state.PauseTiming();
        CParametricEqIf* eq = nullptr;
        CParametricEqIf::CreateInstance(&eq, static_cast<float>(kSampleRate), kChannels);
        eq->SetType(CParametricEqIf::kLowPass2);
        // Settled keeps the values the equaliser is created with; the other two settings give it a
        // new frequency and Q to move towards.
        if (setting != Setting::Settled)
        {
            eq->SetParam(CParametricEqIf::kParamFrequency, 100.0f);
            eq->SetParam(CParametricEqIf::kParamQ, 0.70710677f);
        }
        // Still untimed, GlideAtRest calls GetParam 3,000,000 times on each of indices 0 and 1
        // before any audio is processed.
        if (setting == Setting::GlideAtRest)
            for (int k = 0; k < 2; ++k)
                for (int step = 0; step < 3000000; ++step)
                    eq->GetParam(k);
        state.ResumeTiming();

        float* channels[] = {left.data(), right.data()};
        // Only whole blocks are processed: 12,919 blocks cover 13,229,056 samples, and the last
        // 944 samples are left out.
        for (std::size_t start = 0; start + kBlock <= signal.size(); start += kBlock)
        {
            // Process is handed the same buffers as input and output, so each block is copied in
            // again from the signal.
            std::copy_n(signal.data() + start, kBlock, left.data());
            std::copy_n(signal.data() + start, kBlock, right.data());
            eq->Process(channels, channels, kBlock);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }

        state.PauseTiming();
        CParametricEqIf::DestroyInstance(&eq);
        state.ResumeTiming();
    }
    // Items are samples times channels, 26,460,000 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(signal.size()) * kChannels);
}

void BM_FiveMinutesStereoSettled(benchmark::State& state) { RunEqualiser(state, Setting::Settled); }
void BM_FiveMinutesStereoGlideAtRest(benchmark::State& state) { RunEqualiser(state, Setting::GlideAtRest); }
void BM_FiveMinutesStereoGliding(benchmark::State& state) { RunEqualiser(state, Setting::Gliding); }

} // namespace

BENCHMARK(BM_FiveMinutesStereoSettled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveMinutesStereoGlideAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveMinutesStereoGliding)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
