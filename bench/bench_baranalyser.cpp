// Cost of the bar analyser: its whole share of a file (pre-processing in
// 512-sample stereo blocks as the application hands them over, then Process
// with a beat result) at 5, 20 and 60 minutes of 44.1 kHz audio, and the
// structure analysis alone for a given number of positions, where the
// similarity of all pairs of positions dominates the time (its preparation,
// sampling the vectors at the positions, and the clustering, which computes
// every pair as it reads it, timed apart), and the two jump queries on its
// result.
//
// Memory is counted through the vector library's allocation hooks: the peak
// of analysis memory held at once during the run (the ordinary heap objects
// of the analyser are a few kilobytes).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "baranalyser/CNovelty.h"
#include "baranalyser/Clustering.h"
#include "baranalyser/Quentor.h"
#include "baranalyser/QuentorIf.h"
#include "baranalyser/QuentorResultIf.h"
#include "beattracker/CPulsorResultIf.h"
#include "vectorlib/vynfMemory.h"

namespace
{
constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kLoopSamples = 1 << 20; // 23.8 s per timbre, a whole number of blocks
constexpr int kSectionSeconds = 20;
constexpr float kHalfBeatSeconds = 0.25f; // 120 BPM

// ---- counting allocation hooks ---------------------------------------------

struct MemoryCount
{
    std::unordered_map<void*, int64_t> sizes;
    int64_t current = 0;
    int64_t peak = 0;
};

MemoryCount& Count()
{
    static MemoryCount count;
    return count;
}

void* CountingAlloc(int size, int alignment)
{
    void* p = vynfDefaultAlloc(size, alignment);
    if (p != nullptr)
    {
        MemoryCount& c = Count();
        c.sizes[p] = size;
        c.current += size;
        c.peak = std::max(c.peak, c.current);
    }
    return p;
}

void CountingFree(void* p)
{
    if (p == nullptr)
        return;
    MemoryCount& c = Count();
    auto it = c.sizes.find(p);
    if (it != c.sizes.end())
    {
        c.current -= it->second;
        c.sizes.erase(it);
    }
    vynfDefaultFree(p);
}

// Counts the analysis memory from construction to destruction.
struct CountedScope
{
    VynfMemoryHooks saved;
    CountedScope()
    {
        saved = vynfMemoryHooks;
        Count().current = 0;
        Count().peak = 0;
        Count().sizes.clear();
        vynfMemoryHooks.alloc = CountingAlloc;
        vynfMemoryHooks.free = CountingFree;
    }
    ~CountedScope()
    {
        vynfMemoryHooks.alloc = saved.alloc;
        vynfMemoryHooks.free = saved.free;
    }
    static double PeakMB() { return static_cast<double>(Count().peak) / (1024.0 * 1024.0); }
};

// ---- the signal ----------------------------------------------------------

// Four steady timbres looped in 20-second sections in a repeating order, so
// that the structure analysis finds segments and repeats as in a song.
struct Timbres
{
    std::vector<std::vector<float>> loops;

    Timbres()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        const double fundamentals[4] = {110.0, 196.0, 261.6, 73.4};
        for (double f0 : fundamentals)
        {
            std::vector<float> loop(kLoopSamples);
            for (int n = 0; n < kLoopSamples; ++n)
            {
                double x = 0.0;
                for (int h = 1; h <= 5; ++h)
                    x += 0.3 / h * std::sin(2.0 * M_PI * f0 * h * n / kRate);
                loop[static_cast<size_t>(n)] = static_cast<float>(x) + 0.02f * noise(rng);
            }
            loops.push_back(std::move(loop));
        }
    }

    // The block starting at sample pos (a multiple of the block length).
    const float* Block(int64_t pos, int channel) const
    {
        static const int order[8] = {0, 1, 2, 0, 1, 3, 0, 1};
        const int64_t section = pos / (static_cast<int64_t>(kSectionSeconds) * kRate);
        const auto& loop = loops[static_cast<size_t>(order[section % 8])];
        const int64_t offset = (pos + channel * 4096) % kLoopSamples;
        return loop.data() + offset;
    }
};

const Timbres& Signal()
{
    static const Timbres timbres;
    return timbres;
}

// A half-beat grid at 120 BPM over the whole piece, 4/4.
CPulsorResultIf* MakeBeats(double seconds)
{
    CPulsorResultIf* beats = nullptr;
    CPulsorResultIf::CreateInstance(&beats);
    const int n = static_cast<int>(seconds / kHalfBeatSeconds) - 1;
    beats->SetTempo(120.0f);
    beats->SetBeatsPerBar(8);
    beats->AllocBeats(n);
    for (int i = 0; i < n; ++i)
        beats->SetBeat(i, 0.1f + kHalfBeatSeconds * static_cast<float>(i), 120.0f, 1.0f);
    return beats;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// ---- the whole share of a file ---------------------------------------------

void BM_BarAnalyserShare(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    const int64_t total = static_cast<int64_t>(minutes) * 60 * kRate / kBlock * kBlock;
    const Timbres& signal = Signal();
    CPulsorResultIf* beats = MakeBeats(static_cast<double>(total) / kRate);
    double preSeconds = 0.0;
    double processSeconds = 0.0;
    double peakMB = 0.0;
    int positions = 0;
    int segments = 0;
    for (auto _ : state)
    {
        CountedScope counted;
        const auto start = std::chrono::steady_clock::now();
        QuentorIf* analyser = nullptr;
        QuentorIf::CreateInstance(&analyser, static_cast<float>(kRate), 2);
        float* channels[2];
        for (int64_t pos = 0; pos < total; pos += kBlock)
        {
            channels[0] = const_cast<float*>(signal.Block(pos, 0));
            channels[1] = const_cast<float*>(signal.Block(pos, 1));
            analyser->PreProcess(channels, kBlock);
        }
        analyser->FinishPreAnalysis();
        const auto processStart = std::chrono::steady_clock::now();
        preSeconds += std::chrono::duration<double>(processStart - start).count();
        const int code = analyser->Process(beats);
        QuentorResultIf* result = nullptr;
        QuentorResultIf::CreateInstance(&result);
        analyser->GetResult(result);
        processSeconds += Seconds(processStart);
        if (code != 0)
            state.SkipWithError("Process failed");
        positions = dynamic_cast<vynquentor::Quentor*>(analyser)->GetPositions().length;
        segments = result->GetNumEntries();
        QuentorResultIf::DestroyInstance(&result);
        QuentorIf::DestroyInstance(&analyser);
        peakMB = CountedScope::PeakMB();
    }
    CPulsorResultIf::DestroyInstance(&beats);
    const double runs = static_cast<double>(state.iterations());
    state.counters["preProcess_s"] = preSeconds / runs;
    state.counters["process_s"] = processSeconds / runs;
    state.counters["positions"] = positions;
    state.counters["segments"] = segments;
    state.counters["peak_MB"] = peakMB;
    state.counters["audio_s"] = static_cast<double>(total) / kRate;
}
BENCHMARK(BM_BarAnalyserShare)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BarAnalyserShare)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BarAnalyserShare)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the structure analysis alone -----------------------------------------

// Frames of a piece of the given length (one every 2048 samples at 44.1 kHz)
// restored from a block: 28 features in sections, as the pre-analysis would
// leave them.
std::vector<unsigned char> FrameBlock(double seconds)
{
    const int frames = static_cast<int>(seconds * kRate / 2048.0);
    std::vector<unsigned char> block;
    block.reserve(12 + static_cast<size_t>(frames) * 116);
    auto put = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            block.push_back(static_cast<unsigned char>(v >> shift));
    };
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    put(kQuentorPreAnalysisTag);
    put(kQuentorPreAnalysisVersion);
    put(static_cast<uint32_t>(frames));
    std::mt19937 rng(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    float base[4][28];
    for (auto& v : base)
        for (float& x : v)
            x = normal(rng);
    static const int order[8] = {0, 1, 2, 0, 1, 3, 0, 1};
    for (int k = 0; k < frames; ++k)
    {
        const float time = static_cast<float>((512.0 * k + 2048.0) / 11025.0);
        const int section = order[static_cast<int>(time / kSectionSeconds) % 8];
        for (int d = 0; d < 28; ++d)
            put(bits(base[section][d] + 0.1f * normal(rng)));
        put(bits(time));
    }
    return block;
}

// Range: minutes of audio and the tempo in BPM (positions = minutes x tempo).
void BM_StructureAnalysis(benchmark::State& state)
{
    const double minutes = static_cast<double>(state.range(0));
    const double bpm = static_cast<double>(state.range(1));
    const std::vector<unsigned char> block = FrameBlock(minutes * 60.0);
    std::vector<int> words((block.size() + 3) / 4);
    std::memcpy(words.data(), block.data(), block.size());

    CPulsorResultIf* beats = nullptr;
    CPulsorResultIf::CreateInstance(&beats);
    const double halfBeat = 30.0 / bpm;
    const int n = static_cast<int>(minutes * 60.0 / halfBeat) - 1;
    beats->SetBeatsPerBar(8);
    beats->AllocBeats(n);
    for (int i = 0; i < n; ++i)
        beats->SetBeat(i, static_cast<float>(0.1 + halfBeat * i), static_cast<float>(bpm), 1.0f);

    double peakMB = 0.0;
    double similaritySeconds = 0.0;
    double clusteringSeconds = 0.0;
    double slowestJumpTarget = 0.0;
    double slowestTargetIndex = 0.0;
    int positions = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CountedScope counted;
        QuentorIf* analyser = nullptr;
        QuentorIf::CreateInstance(&analyser, static_cast<float>(kRate), 2);
        analyser->SetPreAnalysisData(words.data(), static_cast<int>(block.size()));
        state.ResumeTiming();
        if (analyser->Process(beats) != 0)
            state.SkipWithError("Process failed");
        state.PauseTiming();
        const auto* impl = dynamic_cast<vynquentor::Quentor*>(analyser);
        positions = impl->GetPositions().length;
        peakMB = CountedScope::PeakMB();

        // The similarity of all pairs and the clustering, timed again on
        // their own: preparing the similarity (sampling the frames at the
        // positions), then the jump targets and labels, which compute the
        // cosine of every pair as they read it.
        const auto similarityStart = std::chrono::steady_clock::now();
        CNovelty pairs(CNovelty::kTypeAllPairs, 32, 2.5f);
        pairs.Compute(impl->GetFrames(), impl->GetPositions(), false);
        const CPairSimilarity& similarity = pairs.Similarity();
        similaritySeconds += Seconds(similarityStart);
        const auto clusteringStart = std::chrono::steady_clock::now();
        CTBuffer<int> targets;
        CTBuffer<int> labels;
        targets.Allocate(1, positions);
        labels.Allocate(1, impl->GetSegmentStartPositions().length);
        vynquentor::ClusterSegments(targets, labels, impl->GetSegmentStartPositions(), similarity,
                                    impl->GetPositions());
        clusteringSeconds += Seconds(clusteringStart);

        // The queries: the slowest of jumps from every twentieth position
        // towards the middle of the piece and from the middle to each of
        // them (a scan of one segment each), and of the index lookups.
        const float* times = impl->GetPositions().rows[0];
        const float middle = times[positions / 2];
        for (int k = 0; k < positions; k += 20)
        {
            for (const auto& [from, towards] : {std::pair{times[k], middle}, std::pair{middle, times[k]}})
            {
                const auto queryStart = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(analyser->GetJumpTarget(from, towards));
                slowestJumpTarget = std::max(slowestJumpTarget, Seconds(queryStart));
            }
            const auto indexStart = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(analyser->GetJumpTargetIndex(times[k]));
            slowestTargetIndex = std::max(slowestTargetIndex, Seconds(indexStart));
        }
        QuentorIf::DestroyInstance(&analyser);
        state.ResumeTiming();
    }
    CPulsorResultIf::DestroyInstance(&beats);
    const double runs = static_cast<double>(state.iterations());
    state.counters["similarity_s"] = similaritySeconds / runs;
    state.counters["clustering_s"] = clusteringSeconds / runs;
    state.counters["positions"] = positions;
    state.counters["peak_MB"] = peakMB;
    state.counters["jumpTarget_max_ms"] = slowestJumpTarget * 1e3;
    state.counters["targetIndex_max_ms"] = slowestTargetIndex * 1e3;
}
BENCHMARK(BM_StructureAnalysis)->Args({10, 120})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StructureAnalysis)->Args({60, 120})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StructureAnalysis)->Args({60, 165})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StructureAnalysis)->Args({120, 120})->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
