#pragma once
// Runs a beat-tracker engine over rendered audio the way the application
// does (version 1, 30 s window, four-beat preference, 512-sample blocks,
// FinishPreAnalysis(true), TrackBeats(0, 0, false, false), GetResult of list
// 0) and collects everything a test compares, including the windowed
// engine's diagnostics for failure messages.

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "beattracker/CPulsor.h"
#include "beattracker/CPulsor3.h"
#include "beattracker/CPulsorResultIf.h"
#include "beattracker/CPulsor_If.h"

namespace enginerun
{

struct Settings
{
    int version = 1;
    float windowSeconds = 30.0f;
    bool preferFourBeatMeter = true;
    int blockSize = 512;
};

struct Outcome
{
    int createCode = -1;
    int finishCode = -1;
    int trackCode = -1;
    int resultCode = -1;
    bool tempoAvailable = false;
    float tempo = 0.0f;          // GetTempo after the pre-analysis
    float averageTempo[2] = {0.0f, 0.0f};
    int beatsPerBar = 0;          // GetBeatsPerBar(0)
    int downbeatOffset = 0;       // GetDownbeatOffset(0, 0)
    std::vector<PulsorBeat> lists[2];
    // What GetResult stored.
    int resultBeats = 0;
    float resultTempo = 0.0f;
    int resultBeatsPerBar = 0;
    int resultOffset = 0;
    std::vector<float> resultTimes;
    std::string windowResults; // every analysed window's start, length, code and estimate
    std::string windowSchedule; // every analysed window's start and length
    bool windowsFullyBuffered = true; // every window's samples were all buffered when it was analysed
    std::string diagnostics;
};

// The windows' outcomes without the stream position at which each was analysed.
inline std::string WindowResults(CPulsor_If* engine)
{
    std::ostringstream s;
    s.precision(9);
    if (auto* windowed = dynamic_cast<CPulsor3*>(engine))
    {
        for (const CPulsor3::WindowRecord& w : windowed->GetWindowLog())
            s << w.start << ' ' << w.length << ' ' << w.code << ' ' << w.result.barLength << ' ' << w.result.score << ' '
              << w.result.downbeatPosition << ' ' << w.result.confidence << ' ' << w.result.beatsPerBar << ' '
              << w.gridStep << '\n';
    }
    return s.str();
}

inline std::string Describe(CPulsor_If* engine)
{
    std::ostringstream s;
    auto* windowed = dynamic_cast<CPulsor3*>(engine);
    if (windowed == nullptr)
        return "plain engine";
    for (const CPulsor3::WindowRecord& w : windowed->GetWindowLog())
    {
        s << "window start " << w.start << " length " << w.length << " (input " << w.inputEnd << "): code " << w.code
          << " barLength " << w.result.barLength << " beatsPerBar " << w.result.beatsPerBar << " score "
          << w.result.score << " confidence " << w.result.confidence << " downbeat " << w.result.downbeatPosition
          << " gridStep " << w.gridStep << "\n";
    }
    const CPulsor3::BestCandidate& b = windowed->GetBestCandidate();
    s << "best: barLength " << b.barLength << " beatsPerBar " << b.beatsPerBar << " downbeat " << b.downbeat
      << " score " << b.score << " confidence " << b.confidence << "\n";
    const BeatGridInfo& g = windowed->GetGridInfo();
    s << "grid: lag " << g.lag << " spacing " << g.spacing << " start " << g.start << " phaseFound " << g.phaseFound
      << " marks " << g.numMarks << "\n";
    return s.str();
}

inline void Feed(CPulsor_If* engine, const std::vector<std::vector<float>>& audio, int blockSize)
{
    const size_t channels = audio.size();
    const size_t n = audio[0].size();
    std::vector<const float*> pointers(channels);
    for (size_t at = 0; at < n; at += static_cast<size_t>(blockSize))
    {
        const int count = static_cast<int>(std::min(static_cast<size_t>(blockSize), n - at));
        for (size_t c = 0; c < channels; ++c)
            pointers[c] = audio[c].data() + at;
        engine->PreProcess(pointers.data(), count);
    }
}

inline std::vector<PulsorBeat> ReadList(CPulsor_If* engine, int list)
{
    std::vector<PulsorBeat> beats(static_cast<size_t>(engine->GetNumBeats(list)));
    for (size_t i = 0; i < beats.size(); ++i)
        engine->GetBeat(&beats[i], static_cast<int>(i), list);
    return beats;
}

inline Outcome Run(const std::vector<std::vector<float>>& audio, int sampleRate, const Settings& settings = {})
{
    Outcome out;
    CPulsor_If* engine = nullptr;
    out.createCode = CPulsor_If::CreateInstance(&engine, sampleRate, static_cast<int>(audio.size()), settings.version,
                                                settings.windowSeconds);
    if (engine == nullptr)
        return out;
    engine->SetPreferFourBeatMeter(settings.preferFourBeatMeter);
    Feed(engine, audio, settings.blockSize);
    out.finishCode = engine->FinishPreAnalysis(true);
    out.tempoAvailable = engine->IsTempoAvailable();
    out.tempo = engine->GetTempo();
    out.trackCode = engine->TrackBeats(0.0f, 0, false, false);
    CPulsorResultIf* result = nullptr;
    CPulsorResultIf::CreateInstance(&result);
    out.resultCode = engine->GetResult(result, 0);
    out.resultBeats = result->GetNumBeats();
    out.resultTempo = result->GetTempo();
    out.resultBeatsPerBar = result->GetBeatsPerBar();
    out.resultOffset = result->GetDownbeatOffset();
    for (int i = 0; i < out.resultBeats; ++i)
        out.resultTimes.push_back(result->GetBeat(i, 0));
    CPulsorResultIf::DestroyInstance(&result);

    out.averageTempo[0] = engine->GetAverageTempo(0);
    out.averageTempo[1] = engine->GetAverageTempo(1);
    out.beatsPerBar = engine->GetBeatsPerBar(0);
    out.downbeatOffset = engine->GetDownbeatOffset(0, 0);
    out.lists[0] = ReadList(engine, 0);
    out.lists[1] = ReadList(engine, 1);
    out.windowResults = WindowResults(engine);
    if (auto* windowed = dynamic_cast<CPulsor3*>(engine))
    {
        for (const CPulsor3::WindowRecord& w : windowed->GetWindowLog())
        {
            out.windowSchedule += std::to_string(w.start) + "+" + std::to_string(w.length) + " ";
            out.windowsFullyBuffered = out.windowsFullyBuffered && w.buffered >= w.length;
        }
    }
    out.diagnostics = Describe(engine);
    CPulsor_If::DestroyInstance(&engine);
    return out;
}

// Bitwise equality of everything an outcome holds (floats compared by their bits).
inline bool SameBits(const Outcome& a, const Outcome& b)
{
    auto sameFloat = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    auto sameList = [](const std::vector<PulsorBeat>& x, const std::vector<PulsorBeat>& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(PulsorBeat)) == 0);
    };
    return a.finishCode == b.finishCode && a.trackCode == b.trackCode && sameFloat(a.tempo, b.tempo) &&
           sameFloat(a.averageTempo[0], b.averageTempo[0]) && sameFloat(a.averageTempo[1], b.averageTempo[1]) &&
           a.beatsPerBar == b.beatsPerBar && a.downbeatOffset == b.downbeatOffset && sameList(a.lists[0], b.lists[0]) &&
           sameList(a.lists[1], b.lists[1]) && a.resultTimes == b.resultTimes && a.windowResults == b.windowResults;
}

} // namespace enginerun
