// The plain engine (version 0): buffer sizes, the tempo check against the
// tracked beats, the one beat list, its lifecycle around the released tempo
// buffer, and its bad inputs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DrumPatternSynth.h"
#include "EngineRun.h"
#include "beattracker/CPulsor.h"
#include "beattracker/CPulsorResultIf.h"
#include "vectorlib/vynfErrors.h"

namespace
{

using enginerun::EngineHandle;

EngineHandle MakePlain(int sampleRate, int channels)
{
    return enginerun::Create(sampleRate, channels, enginerun::PlainEngine());
}

TEST(PlainEngine, SizesFollowTheSampleRate)
{
    CPulsor_If* engine = nullptr;
    ASSERT_EQ(CPulsor::CreateInstance(&engine, 44100, 2, nullptr), 0);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(static_cast<CPulsor*>(engine)->GetBufferCapacity(), 1058400);
    int lo = 0;
    int hi = 0;
    CPulsor::GetTempoBinRange(44100, &lo, &hi);
    EXPECT_EQ(lo, 110); // 240 BPM
    EXPECT_EQ(hi, 529); // 50 BPM
    EXPECT_EQ(engine->GetBeatsPerBar(0), 8);
    EXPECT_EQ(engine->GetNumBeats(0), 0);
    EXPECT_EQ(engine->GetDownbeatOffset(0, 0), -1);
    EXPECT_EQ(CPulsor::DestroyInstance(&engine), 0);
    EXPECT_EQ(engine, nullptr);
}

TEST(PlainEngine, CreationFailuresLeaveNoEngine)
{
    struct Case
    {
        int sampleRate;
        int channels;
        const char* why;
    };
    for (const Case& c : {Case{8000, 2, "the onset tracker needs 11025 Hz"}, Case{44100, 0, "no channel"},
                          Case{std::numeric_limits<int>::max(), 1, "a buffer beyond the int range"}})
    {
        CPulsor_If* engine = reinterpret_cast<CPulsor_If*>(&engine);
        EXPECT_EQ(CPulsor::CreateInstance(&engine, c.sampleRate, c.channels, nullptr), kVynErrMemory) << c.why;
        EXPECT_EQ(engine, nullptr) << c.why;
    }
}

TEST(PlainEngine, DrumLoopIsTrackedAtTheBeatOrAnOctave)
{
    drumsynth::Options o;
    o.bpm = 120.0;
    o.seconds = 30.0;
    const auto audio = drumsynth::Render(o);
    const enginerun::Outcome out = enginerun::Run(audio, o.sampleRate, enginerun::PlainEngine());
    ASSERT_EQ(out.finishCode, 0);
    ASSERT_EQ(out.trackCode, 0);
    const double ratio = out.tempo / o.bpm;
    EXPECT_NEAR(ratio / std::pow(2.0, std::round(std::log2(ratio))), 1.0, 0.02) << out.tempo;
    // Half-beat entries of the tracked tempo over 30 s.
    EXPECT_NEAR(static_cast<double>(out.lists[0].size()), out.tempo / 60.0 * 2.0 * 30.0, 8.0);
    ASSERT_EQ(out.lists[1].size(), out.lists[0].size()) << "every list index reads the one list";
    for (size_t i = 0; i < out.lists[0].size(); ++i)
        EXPECT_EQ(out.lists[1][i].position, out.lists[0][i].position);
    EXPECT_EQ(out.resultBeatsPerBar, 8);
    EXPECT_EQ(out.resultBeats, static_cast<int>(out.lists[0].size()));
}

TEST(PlainEngine, ResultCarriesTheTrackersDownbeatPhaseForEightEntries)
{
    // A downbeat offset of 0 in GetResult must mean "the engine's own meter"
    // (8 entries), not a meter of 0 whose only phase is 0.
    drumsynth::Options o;
    o.bpm = 120.0;
    o.seconds = 30.0;
    o.firstBeatSeconds = 1.75; // the first kick falls after a few tracked half-beats
    const EngineHandle engine = enginerun::AnalyseAndTrack(drumsynth::Render(o), o.sampleRate, enginerun::PlainEngine());
    ASSERT_NE(engine, nullptr);
    const int phaseOfEight = engine->GetDownbeatOffset(8, 0);
    ASSERT_NE(phaseOfEight, 0) << "the piece must put the strongest phase away from 0";
    EXPECT_EQ(engine->GetDownbeatOffset(0, 0), phaseOfEight);
    CPulsorResultIf* result = nullptr;
    ASSERT_TRUE(CPulsorResultIf::CreateInstance(&result));
    EXPECT_EQ(engine->GetResult(result, 0), 0);
    EXPECT_EQ(result->GetDownbeatOffset(), phaseOfEight);
    CPulsorResultIf::DestroyInstance(&result);
}

TEST(PlainEngine, NoTrackedBeatKeepsTheEstimatorsTempo)
{
    // Five clicks 5 s apart: too few onsets to track, but a clear period for
    // the estimator (its high band scales 5 s to 4 x 24 = 96 BPM). The beat
    // check has nothing to compare and must not replace the estimate by the
    // 120 BPM of an empty histogram.
    drumsynth::Options o;
    o.clicksOnly = true;
    o.bpm = 12.0;
    o.seconds = 24.0;
    o.channels = 1;
    const auto audio = drumsynth::Render(o);
    const EngineHandle engine = MakePlain(o.sampleRate, 1);
    ASSERT_NE(engine, nullptr);
    enginerun::Feed(engine.get(), audio, 512);
    ASSERT_EQ(engine->FinishPreAnalysis(true), 0);
    EXPECT_EQ(engine->TrackBeats(0.0f, 0, false, false), kVynErrWrongState);
    EXPECT_EQ(static_cast<CPulsor*>(engine.get())->TempoFromBeats(), 0);
    const float t = engine->GetRawTempo();
    EXPECT_NEAR(t, 96.0f, 2.0f);
}

TEST(PlainEngine, TooFewOnsetsToTrackLeaveNoBeats)
{
    // The tracker's pre-analysis passes leave provisional beats in the list;
    // when tracking is then refused, none of them may be reported as beats.
    struct Case
    {
        int clicks;
        const char* why;
    };
    for (const Case& c : {Case{5, "five onsets"}, Case{6, "six onsets, the most that are still refused"}})
    {
        drumsynth::Options o;
        o.clicksOnly = true;
        o.bpm = 60.0;
        o.channels = 1;
        o.firstBeatSeconds = 0.5;
        o.seconds = c.clicks + 0.25;
        const EngineHandle engine = MakePlain(o.sampleRate, 1);
        ASSERT_NE(engine, nullptr);
        enginerun::Feed(engine.get(), drumsynth::Render(o), 512);
        ASSERT_EQ(engine->FinishPreAnalysis(true), 0) << c.why;
        EXPECT_EQ(engine->TrackBeats(0.0f, 0, false, false), kVynErrWrongState) << c.why;
        EXPECT_EQ(engine->GetNumBeats(0), 0) << c.why;
        PulsorBeat beat{7, 7.0f, 7.0f};
        EXPECT_EQ(engine->GetBeat(&beat, 0, 0), kVynErrInvalidArgument) << c.why;
        CPulsorResultIf* result = nullptr;
        ASSERT_TRUE(CPulsorResultIf::CreateInstance(&result));
        EXPECT_EQ(engine->GetResult(result, 0), 0) << c.why;
        EXPECT_EQ(result->GetNumBeats(), 0) << c.why;
        CPulsorResultIf::DestroyInstance(&result);
    }
}

TEST(PlainEngine, LifecycleAroundTheReleasedTempoBuffer)
{
    drumsynth::Options o;
    o.bpm = 100.0;
    o.seconds = 26.0;
    o.channels = 1;
    const auto audio = drumsynth::Render(o);
    const EngineHandle engine = MakePlain(o.sampleRate, 1);
    ASSERT_NE(engine, nullptr);
    auto* plain = static_cast<CPulsor*>(engine.get());

    // One block larger than the whole buffer keeps its newest samples.
    engine->PreProcess(std::vector<const float*>{audio[0].data()}.data(), static_cast<int>(audio[0].size()));
    EXPECT_TRUE(engine->IsTempoAvailable());
    const float before = engine->GetTempo();
    EXPECT_GT(before, 0.0f);
    ASSERT_EQ(engine->FinishPreAnalysis(true), 0);
    const float stored = engine->GetRawTempo();

    // After the pre-analysis the buffer is gone: queries answer from what is
    // stored, more audio only feeds the onset tracker.
    EXPECT_EQ(engine->GetTempo(), stored);
    enginerun::Feed(engine.get(), audio, 4096);
    EXPECT_EQ(engine->GetTempo(), stored);

    // Reset brings the buffer back for a new piece.
    EXPECT_EQ(engine->Reset(), 0);
    EXPECT_EQ(plain->GetBufferedFrames(), 0);
    EXPECT_FALSE(engine->IsTempoAvailable());
    enginerun::Feed(engine.get(), audio, 512);
    EXPECT_TRUE(engine->IsTempoAvailable());
    EXPECT_EQ(engine->GetTempo(), before);
}

TEST(PlainEngine, PreAnalysisDataRoundTrip)
{
    drumsynth::Options o;
    o.seconds = 20.0;
    o.channels = 1;
    const auto audio = drumsynth::Render(o);
    const EngineHandle source = MakePlain(o.sampleRate, 1);
    const EngineHandle target = MakePlain(o.sampleRate, 1);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    enginerun::Feed(source.get(), audio, 512);
    ASSERT_EQ(source->FinishPreAnalysis(true), 0);

    ASSERT_EQ(enginerun::ReadPreAnalysisData(target.get(), false).code, kVynErrWrongState);
    const enginerun::PreAnalysisData d = enginerun::ReadPreAnalysisData(source.get());
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.numHypotheses, 7);
    EXPECT_EQ(d.downbeat, 0);
    EXPECT_EQ(d.barLength, 0);
    ASSERT_GT(d.numOnsets, 6);

    ASSERT_EQ(target->SetPreAnalysisData(d.onsets, d.numOnsets, d.hypotheses, d.numHypotheses, d.exponent, 0, 0), 0);
    const enginerun::PreAnalysisData restored = enginerun::ReadPreAnalysisData(target.get(), false);
    ASSERT_EQ(restored.code, 0);
    ASSERT_NE(restored.onsets, nullptr);
    ASSERT_EQ(restored.numOnsets, d.numOnsets);
    for (int i = 0; i < d.numOnsets; ++i)
        EXPECT_EQ(restored.onsets[i].position, d.onsets[i].position);
    EXPECT_EQ(target->TrackBeats(0.0f, 0, false, false), 0);
    EXPECT_GT(target->GetNumBeats(0), 0);
}

TEST(PlainEngine, BadInputIsRefused)
{
    CPulsor_If* engine = nullptr;
    ASSERT_EQ(CPulsor::CreateInstance(&engine, 44100, 2, nullptr), 0);
    ASSERT_NE(engine, nullptr);
    enginerun::ExpectFreshEngineRefusesBadInput(engine);
    EXPECT_EQ(engine->GetBeatsPerBar(0), 8);
    EXPECT_EQ(CPulsor::DestroyInstance(&engine), 0);
    EXPECT_EQ(CPulsor::DestroyInstance(&engine), kVynErrInvalidArgument);
}

} // namespace
