#pragma once
// Runs a beat-tracker engine over rendered audio the way the application
// does (version 1, 30 s window, four-beat preference, 512-sample blocks,
// FinishPreAnalysis(true), TrackBeats(0, 0, false, false), GetResult of list
// 0) and collects everything a test compares, including the windowed
// engine's diagnostics for failure messages. Also the set-up that the engine
// tests share: engines that destroy themselves, the pre-analysis data read
// in one call, and the bad arguments that every engine refuses alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "beattracker/CPulsor.h"
#include "beattracker/CPulsor3.h"
#include "beattracker/CPulsorResultIf.h"
#include "beattracker/CPulsor_If.h"
#include "vectorlib/vynfErrors.h"

namespace enginerun
{

struct Settings
{
    int version = 1;
    float windowSeconds = 30.0f;
    bool preferFourBeatMeter = true;
    int blockSize = 512;
};

// The application's settings with the plain engine (version 0) in place of the windowed one.
inline Settings PlainEngine()
{
    Settings s;
    s.version = 0;
    return s;
}

// Owns an engine and destroys it through the interface, also when an
// assertion ends a test early.
struct EngineDestroyer
{
    void operator()(CPulsor_If* engine) const { CPulsor_If::DestroyInstance(&engine); }
};
using EngineHandle = std::unique_ptr<CPulsor_If, EngineDestroyer>;

// A new engine of the settings' version, window and four-beat preference;
// null when the factory reports a failure (*code, when given, is its result).
inline EngineHandle Create(int sampleRate, int channels, const Settings& settings = {}, int* code = nullptr)
{
    CPulsor_If* engine = nullptr;
    const int result = CPulsor_If::CreateInstance(&engine, sampleRate, channels, settings.version, settings.windowSeconds);
    if (code != nullptr)
        *code = result;
    if (engine != nullptr)
        engine->SetPreferFourBeatMeter(settings.preferFourBeatMeter);
    return EngineHandle(engine);
}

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

// A new engine that has pre-analysed and tracked the audio as the
// application does; null, with the failing step recorded, when any step fails.
inline EngineHandle AnalyseAndTrack(const std::vector<std::vector<float>>& audio, int sampleRate,
                                    const Settings& settings = {})
{
    EngineHandle engine = Create(sampleRate, static_cast<int>(audio.size()), settings);
    if (engine == nullptr)
    {
        ADD_FAILURE() << "no engine of version " << settings.version;
        return engine;
    }
    Feed(engine.get(), audio, settings.blockSize);
    const int finishCode = engine->FinishPreAnalysis(true);
    const int trackCode = finishCode == 0 ? engine->TrackBeats(0.0f, 0, false, false) : -1;
    if (finishCode != 0 || trackCode != 0)
    {
        ADD_FAILURE() << "FinishPreAnalysis gave " << finishCode << ", TrackBeats " << trackCode;
        engine.reset();
    }
    return engine;
}

// What GetPreAnalysisData hands out, with its result.
struct PreAnalysisData
{
    int code = -1;
    const BeatMark* onsets = nullptr;
    int numOnsets = 0;
    const float* hypotheses = nullptr;
    int numHypotheses = 0;
    float exponent = 0.0f;
    int downbeat = -1;  // stays -1 when not asked for
    int barLength = -1; // stays -1 when not asked for
};

// GetPreAnalysisData into one record; withBar false passes null for the
// downbeat and bar length, which the engine must accept.
inline PreAnalysisData ReadPreAnalysisData(CPulsor_If* engine, bool withBar = true)
{
    PreAnalysisData d;
    d.code = engine->GetPreAnalysisData(&d.onsets, &d.numOnsets, &d.hypotheses, &d.numHypotheses, &d.exponent,
                                        withBar ? &d.downbeat : nullptr, withBar ? &d.barLength : nullptr);
    return d;
}

// What every engine version answers alike on a fresh two-channel engine:
// bad blocks, tempi and pre-analysis data are refused, and nothing that
// needs a pre-analysis is there yet.
inline void ExpectFreshEngineRefusesBadInput(CPulsor_If* engine)
{
    std::vector<float> block(64, 0.0f);
    const float* oneMissing[2] = {block.data(), nullptr};
    const float* both[2] = {block.data(), block.data()};
    EXPECT_EQ(engine->PreProcess(nullptr, 64), kVynErrInvalidArgument);
    EXPECT_EQ(engine->PreProcess(both, -1), kVynErrInvalidArgument);
    EXPECT_EQ(engine->PreProcess(oneMissing, 64), kVynErrInvalidArgument);
    EXPECT_EQ(engine->PreProcess(both, 0), 0);
    for (float bpm : {0.0f, -120.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(engine->SetTempo(bpm), kVynErrInvalidArgument) << bpm;
    float words[63] = {};
    BeatMark mark{1000, 0.5f, 0.0f, 0.0f};
    EXPECT_EQ(engine->SetPreAnalysisData(nullptr, 1, words, 7, 1.0f, 0, 0), kVynErrInvalidArgument);
    EXPECT_EQ(engine->SetPreAnalysisData(&mark, 1, nullptr, 7, 1.0f, 0, 0), kVynErrInvalidArgument);
    EXPECT_EQ(engine->SetPreAnalysisData(&mark, -1, words, 7, 1.0f, 0, 0), kVynErrInvalidArgument);
    EXPECT_EQ(ReadPreAnalysisData(engine, false).code, kVynErrWrongState);
    EXPECT_EQ(engine->TrackBeats(0.0f, 0, false, false), kVynErrWrongState);
    PulsorBeat beat{1, 2.0f, 3.0f};
    EXPECT_EQ(engine->GetBeat(&beat, 0, 0), kVynErrInvalidArgument);
    EXPECT_EQ(beat.position, 1) << "a refused GetBeat leaves the record as it was";
    EXPECT_EQ(engine->GetNumBeats(0), 0);
    EXPECT_EQ(engine->GetDownbeatOffset(0, 0), -1);
    EXPECT_FALSE(engine->IsTempoAvailable());
    EXPECT_EQ(engine->GetTempo(), 0.0f);
    EXPECT_EQ(engine->GetResult(nullptr, 0), kVynErrInvalidArgument);
}

inline Outcome Run(const std::vector<std::vector<float>>& audio, int sampleRate, const Settings& settings = {})
{
    Outcome out;
    EngineHandle handle = Create(sampleRate, static_cast<int>(audio.size()), settings, &out.createCode);
    CPulsor_If* engine = handle.get();
    if (engine == nullptr)
        return out;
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
