// The windowed engine (version 1) as the application runs it: accuracy on
// synthetic drum patterns, the window schedule, block-size invariance,
// determinism across threads, the candidate rule, degenerate inputs and
// bad arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "DrumPatternSynth.h"
#include "EngineRun.h"
#include "beattracker/BeatHypothesis.h"
#include "beattracker/CPulsor3.h"
#include "beattracker/CPulsorResultIf.h"
#include "vectorlib/vynfErrors.h"

namespace
{

using drumsynth::Options;
using enginerun::EngineHandle;
using enginerun::Outcome;

// The application's engine: 30-second windows, four-beat preference on.
EngineHandle MakeWindowed(int sampleRate, int channels)
{
    return enginerun::Create(sampleRate, channels);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Fraction of the true events after `from` seconds that have an entry within
// `tolerance` seconds whose index has the given parity (-1: any parity).
double FractionMatched(const std::vector<double>& events, const std::vector<PulsorBeat>& entries, int sampleRate,
                       double tolerance, double from, int parity, int stride = 1)
{
    int total = 0;
    int hits = 0;
    for (double t : events)
    {
        if (t < from)
            continue;
        ++total;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (parity >= 0 && static_cast<int>(i % static_cast<size_t>(stride)) != parity)
                continue;
            if (std::fabs(entries[i].position / static_cast<double>(sampleRate) - t) <= tolerance)
            {
                ++hits;
                break;
            }
        }
    }
    return total == 0 ? 0.0 : static_cast<double>(hits) / total;
}

std::vector<double> EventTimes(const Options& o, double perBeat, int everyNth = 1)
{
    std::vector<double> times;
    const double step = 60.0 / o.bpm * perBeat;
    for (long k = 0;; k += everyNth)
    {
        const double t = o.firstBeatSeconds + k * step;
        if (t >= o.seconds)
            break;
        times.push_back(t);
    }
    return times;
}

struct Acceptance
{
    double bpm;
    int beatsPerBar;
    int sampleRate;
    int channels;
    double seconds;
    bool withBass;
    const char* why;
};

TEST(WindowedEngine, FindsTempoBeatsMeterAndDownbeatsOfDrumPatterns)
{
    const std::vector<Acceptance> cases = {
        {120.0, 4, 44100, 2, 60.0, true, "4/4 at 120 over two windows"},
        {100.0, 4, 44100, 2, 32.0, false, "4/4 at 100 without bass"},
        {125.0, 4, 44100, 1, 32.0, true, "4/4 at 125, one window analysed at the end"},
        {90.0, 3, 44100, 1, 60.0, true, "3/4 at 90 over two windows"},
        {100.0, 3, 44100, 1, 30.0, true, "3/4 at 100"},
        {120.0, 4, 48000, 1, 25.0, true, "mono 48 kHz shorter than a window"},
        {140.0, 4, 44100, 2, 28.0, true, "4/4 at 140"},
        {150.0, 4, 48000, 2, 28.0, false, "4/4 at 150, 48 kHz without bass"},
        {90.0, 3, 48000, 1, 60.0, false, "3/4 at 90, 48 kHz without bass, over two windows"},
    };
    for (const Acceptance& c : cases)
    {
        Options o;
        o.bpm = c.bpm;
        o.beatsPerBar = c.beatsPerBar;
        o.sampleRate = c.sampleRate;
        o.channels = c.channels;
        o.seconds = c.seconds;
        o.withBass = c.withBass;
        const Outcome out = enginerun::Run(drumsynth::Render(o), o.sampleRate);
        SCOPED_TRACE(std::string(c.why) + "\n" + out.diagnostics);
        ASSERT_EQ(out.finishCode, 0);
        ASSERT_EQ(out.trackCode, 0);
        EXPECT_TRUE(out.tempoAvailable);
        EXPECT_NEAR(out.tempo, c.bpm, 0.015 * c.bpm);
        EXPECT_NEAR(out.averageTempo[0], c.bpm, 0.01 * c.bpm);
        EXPECT_NEAR(out.resultTempo, c.bpm, 0.01 * c.bpm) << "the tempo the application reads";

        // List 0: half-beats of the tempo.
        const std::vector<PulsorBeat>& beats = out.lists[0];
        ASSERT_GT(beats.size(), 20u);
        std::vector<double> spacings;
        for (size_t i = 1; i < beats.size(); ++i)
            spacings.push_back((beats[i].position - beats[i - 1].position) / static_cast<double>(o.sampleRate));
        EXPECT_NEAR(Median(spacings), 30.0 / c.bpm, 0.01 * 30.0 / c.bpm);

        // At least 95 % of the beats have an entry within 25 ms, all of one parity.
        const std::vector<double> beatTimes = EventTimes(o, 1.0);
        const double even = FractionMatched(beatTimes, beats, o.sampleRate, 0.025, 2.0, 0, 2);
        const double odd = FractionMatched(beatTimes, beats, o.sampleRate, 0.025, 2.0, 1, 2);
        EXPECT_GE(std::max(even, odd), 0.95);
        // At least 95 % of all entries, from the first to the last, lie
        // within 20 ms of the half-beat grid.
        int onGrid = 0;
        int counted = 0;
        for (const PulsorBeat& b : beats)
        {
            const double t = b.position / static_cast<double>(o.sampleRate);
            ++counted;
            const double k = std::round((t - o.firstBeatSeconds) / (30.0 / c.bpm));
            if (std::fabs(o.firstBeatSeconds + k * 30.0 / c.bpm - t) <= 0.020)
                ++onGrid;
        }
        EXPECT_GE(onGrid, 0.95 * counted);

        // Meter in half-beat entries, and the downbeat entries on the bars.
        const int expectedMeter = 2 * c.beatsPerBar;
        EXPECT_EQ(out.beatsPerBar, expectedMeter);
        EXPECT_EQ(out.resultBeatsPerBar, expectedMeter);
        // Without bass and chords a bar of three has only its kick to tell
        // the downbeat; there the downbeat is not asserted.
        const bool downbeatMarked = c.withBass || c.beatsPerBar == 4;
        if (out.beatsPerBar == expectedMeter && downbeatMarked)
        {
            std::vector<PulsorBeat> downbeatEntries;
            for (size_t i = static_cast<size_t>(out.downbeatOffset); i < beats.size(); i += static_cast<size_t>(expectedMeter))
                downbeatEntries.push_back(beats[i]);
            const std::vector<double> bars = EventTimes(o, 1.0, c.beatsPerBar);
            EXPECT_GE(FractionMatched(bars, downbeatEntries, o.sampleRate, 0.025, 2.0, -1), 0.9);
        }

        // List 1: a constant grid of the same spacing.
        const std::vector<PulsorBeat>& grid = out.lists[1];
        ASSERT_GT(grid.size(), 2u);
        const double gridSpacing =
            (grid.back().position - grid.front().position) / static_cast<double>(grid.size() - 1) / o.sampleRate;
        EXPECT_NEAR(gridSpacing, 30.0 / c.bpm, 0.001 * 30.0 / c.bpm);
        EXPECT_NEAR(out.averageTempo[1], c.bpm, 0.001 * c.bpm);

        // What the application reads.
        EXPECT_EQ(out.resultBeats, static_cast<int>(beats.size()));
        EXPECT_EQ(out.resultOffset, out.downbeatOffset);
    }
}

TEST(WindowedEngine, OtherMetersAndTempiStaySane)
{
    // 3/4 at 120 (a two-bar lag of 3 s is in range) and 4/4 at 140 (which
    // may legitimately read as 70): no exact figures, only a usable result.
    for (const Acceptance& c : {Acceptance{120.0, 3, 44100, 1, 20.0, true, "3/4 at 120"},
                                Acceptance{140.0, 4, 44100, 1, 20.0, true, "4/4 at 140"}})
    {
        Options o;
        o.bpm = c.bpm;
        o.beatsPerBar = c.beatsPerBar;
        o.channels = c.channels;
        o.seconds = c.seconds;
        const Outcome out = enginerun::Run(drumsynth::Render(o), o.sampleRate);
        SCOPED_TRACE(std::string(c.why) + "\n" + out.diagnostics);
        EXPECT_EQ(out.finishCode, 0);
        EXPECT_EQ(out.trackCode, 0);
        EXPECT_GE(out.tempo, 65.0f);
        EXPECT_LE(out.tempo, 180.0f);
        EXPECT_GT(out.lists[0].size(), 20u);
        EXPECT_GE(out.beatsPerBar, 1);
    }
}

TEST(WindowedEngine, ClickTrackIsTrackedAtItsTempo)
{
    // Clicks carry no harmony or bass, so the meter is not asserted; the
    // tempo and the half-beat entries are.
    Options o;
    o.clicksOnly = true;
    o.bpm = 120.0;
    o.channels = 1;
    o.seconds = 25.0;
    const Outcome out = enginerun::Run(drumsynth::Render(o), o.sampleRate);
    SCOPED_TRACE(out.diagnostics);
    ASSERT_EQ(out.finishCode, 0);
    ASSERT_EQ(out.trackCode, 0);
    EXPECT_NEAR(out.tempo, o.bpm, 0.015 * o.bpm);
    int near = 0;
    for (const PulsorBeat& b : out.lists[0])
    {
        const double t = b.position / static_cast<double>(o.sampleRate);
        const double k = std::round((t - o.firstBeatSeconds) / (30.0 / o.bpm));
        if (std::fabs(o.firstBeatSeconds + k * 30.0 / o.bpm - t) <= 0.070)
            ++near;
    }
    EXPECT_GE(near, 0.95 * static_cast<double>(out.lists[0].size()));
}

TEST(WindowedEngine, BlockSizeDoesNotChangeAnyResult)
{
    // With the application's window every estimate sees the same audio and
    // the same onsets whatever the block size, so every result is equal bit
    // for bit.
    Options o;
    o.bpm = 110.0;
    o.channels = 1;
    o.seconds = 65.0; // one window analysed while streaming, the last one at the end
    const auto audio = drumsynth::Render(o);
    enginerun::Settings s;
    const Outcome reference = enginerun::Run(audio, o.sampleRate, s);
    ASSERT_EQ(reference.finishCode, 0);
    ASSERT_FALSE(reference.lists[0].empty());
    ASSERT_EQ(reference.windowSchedule, "0+1323000 1309770+1323000 ");
    for (int blockSize : {1000, 4096, 100000})
    {
        s.blockSize = blockSize;
        const Outcome other = enginerun::Run(audio, o.sampleRate, s);
        EXPECT_TRUE(enginerun::SameBits(reference, other)) << "blocks of " << blockSize << "\n"
                                                           << reference.diagnostics << "---\n"
                                                           << other.diagnostics;
    }
}

TEST(WindowedEngine, BlocksLongerThanHalfAWindowAreTakenInPieces)
{
    // A one-second window: a 100000-sample block would otherwise start
    // windows before a whole window is buffered. (With so short a window the
    // onsets found beyond a window's end, and so the estimates, may depend
    // on the block size; the schedule may not.)
    Options o;
    o.bpm = 110.0;
    o.channels = 1;
    o.seconds = 6.0;
    const auto audio = drumsynth::Render(o);
    enginerun::Settings s;
    s.windowSeconds = 1.0f;
    const Outcome reference = enginerun::Run(audio, o.sampleRate, s);
    s.blockSize = 100000;
    const Outcome whole = enginerun::Run(audio, o.sampleRate, s);
    EXPECT_EQ(whole.windowSchedule, reference.windowSchedule);
    EXPECT_TRUE(whole.windowsFullyBuffered);
    EXPECT_TRUE(reference.windowsFullyBuffered);
    EXPECT_NE(reference.windowSchedule.find("0+44100 43659+44100 87318+44100"), std::string::npos)
        << reference.windowSchedule;
    EXPECT_EQ(whole.finishCode, 0);
    EXPECT_EQ(whole.trackCode, 0);
}

TEST(WindowedEngine, FreshEnginesOnSeparateThreadsAgreeBitForBit)
{
    Options o;
    o.bpm = 97.0;
    o.seconds = 25.0;
    o.channels = 1;
    const auto audio = drumsynth::Render(o);
    Outcome a;
    Outcome b;
    std::thread first([&] { a = enginerun::Run(audio, o.sampleRate); });
    std::thread second([&] { b = enginerun::Run(audio, o.sampleRate); });
    first.join();
    second.join();
    ASSERT_EQ(a.finishCode, 0);
    EXPECT_TRUE(enginerun::SameBits(a, b));
}

TEST(WindowedEngine, WindowsAreAnalysedOnScheduleWhileStreaming)
{
    // A quiet ramp that counts samples: every window must hold exactly the
    // samples from its start on, however many shifts came before (nothing
    // is lost when the buffer moves on by 29.7 s).
    const int sr = 44100;
    const int period = 4096;
    auto ramp = [&](long i) { return 1e-4f * static_cast<float>(i % period); };
    std::vector<std::vector<float>> audio(2, std::vector<float>(static_cast<size_t>(sr * 110)));
    for (size_t i = 0; i < audio[0].size(); ++i)
    {
        audio[0][i] = ramp(static_cast<long>(i));
        audio[1][i] = 0.0f;
    }
    const EngineHandle engine = MakeWindowed(sr, 2);
    ASSERT_NE(engine, nullptr);
    auto* windowed = static_cast<CPulsor3*>(engine.get());
    EXPECT_EQ(windowed->GetWindowFrames(), 1323000);
    EXPECT_EQ(windowed->GetStepFrames(), 1309770); // 29.7 s
    enginerun::Feed(windowed, audio, 512);
    const auto& log = windowed->GetWindowLog();
    ASSERT_EQ(log.size(), 3u);
    // The block that takes the buffer past 1.5 windows (1,984,500 samples) is block 3876.
    EXPECT_EQ(log[0].inputEnd, 3876LL * 512);
    for (size_t k = 0; k < log.size(); ++k)
    {
        const auto& w = log[k];
        EXPECT_EQ(w.start, static_cast<int>(k) * 1309770);
        EXPECT_EQ(w.length, 1323000);
        EXPECT_GE(w.buffered, w.length);
        EXPECT_GT(w.inputEnd - w.start, 1984500);
        EXPECT_LE(w.inputEnd - 512 - w.start, 1984500);
        EXPECT_EQ(w.firstSample, ramp(w.start)) << "window " << k;
        EXPECT_EQ(w.lastSample, ramp(w.start + w.length - 1)) << "window " << k;
    }
}

TEST(WindowedEngine, WindowTempiNameOneOctaveAndGoWithRestoredData)
{
    // Every window's tempo, for the tracking of long pieces, lies in one
    // octave ending at 165 BPM whichever multiple of the beat the window's
    // estimate named, and all windows of one song in the same octave; a
    // window counts only where a neighbour agrees.
    // Restored pre-analysis data come without windows.
    struct Case
    {
        double bpm;
        double expected; // 0: either octave
    };
    for (const Case& c : {Case{120.0, 120.0}, Case{170.0, 85.0}, Case{75.0, 150.0}, Case{165.0, 0.0}, Case{82.5, 0.0}})
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM");
        Options o;
        o.bpm = c.bpm;
        o.sampleRate = 22050;
        o.channels = 1;
        o.seconds = 100.0;
        const EngineHandle engine = enginerun::AnalyseAndTrack(drumsynth::Render(o), o.sampleRate);
        ASSERT_NE(engine, nullptr);
        auto* windowed = static_cast<CPulsor3*>(engine.get());
        const std::vector<float>& tempi = windowed->GetWindowTempi();
        ASSERT_EQ(tempi.size(), windowed->GetWindowLog().size());
        ASSERT_GE(tempi.size(), 3u);
        // Near the ends of the octave either octave will do, as long as all
        // windows of the song name the same one.
        const double expected = c.expected > 0.0 ? c.expected : tempi[0];
        for (size_t k = 0; k < tempi.size(); ++k)
            EXPECT_NEAR(tempi[k], expected, 0.01 * expected) << "window " << k;

        const enginerun::PreAnalysisData d = enginerun::ReadPreAnalysisData(engine.get());
        const std::vector<BeatMark> onsets(d.onsets, d.onsets + d.numOnsets);
        const std::vector<float> words(d.hypotheses, d.hypotheses + kBeatHypothesisDataWords);
        ASSERT_EQ(engine->SetPreAnalysisData(onsets.data(), d.numOnsets, words.data(), d.numHypotheses, d.exponent,
                                             d.downbeat, d.barLength),
                  0);
        EXPECT_TRUE(windowed->GetWindowTempi().empty());
    }
}

TEST(WindowedEngine, SilenceEndsWithTooFewOnsets)
{
    const int sr = 44100;
    std::vector<std::vector<float>> audio(1, std::vector<float>(static_cast<size_t>(sr * 50), 0.0f));
    const EngineHandle engine = MakeWindowed(sr, 1);
    ASSERT_NE(engine, nullptr);
    auto* windowed = static_cast<CPulsor3*>(engine.get());
    enginerun::Feed(windowed, audio, 512);
    ASSERT_EQ(windowed->GetWindowLog().size(), 1u);
    EXPECT_NE(windowed->GetWindowLog()[0].code, 0);
    EXPECT_EQ(engine->FinishPreAnalysis(true), kVynErrNotEnoughData);
    EXPECT_EQ(engine->GetBeatsPerBar(0), -1);
    EXPECT_FALSE(engine->IsTempoAvailable());
}

TEST(WindowedEngine, PieceShorterThanAWindowIsAnalysedOnceAtTheEnd)
{
    const int sr = 44100;
    std::vector<std::vector<float>> audio(2, std::vector<float>(static_cast<size_t>(sr * 20), 0.0f));
    const EngineHandle engine = MakeWindowed(sr, 2);
    ASSERT_NE(engine, nullptr);
    auto* windowed = static_cast<CPulsor3*>(engine.get());
    enginerun::Feed(windowed, audio, 512);
    EXPECT_TRUE(windowed->GetWindowLog().empty());
    engine->FinishPreAnalysis(true);
    ASSERT_EQ(windowed->GetWindowLog().size(), 1u);
    EXPECT_EQ(windowed->GetWindowLog()[0].start, 0);
    EXPECT_EQ(windowed->GetWindowLog()[0].length, sr * 20);
}

TEST(WindowedEngine, CandidateRuleWithAndWithoutFourBeatPreference)
{
    struct Case
    {
        bool prefer;
        int firstMeter;
        float firstScore;
        int secondMeter;
        float secondScore;
        int winnerMeter;
        const char* why;
    };
    const std::vector<Case> cases = {
        {true, 3, 1.4f, 4, 1.0f, 4, "with the preference 4 beats score 0.75 against 0.70"},
        {false, 3, 1.4f, 4, 1.0f, 3, "without it 0.50 loses to 0.70"},
        {true, 4, 1.0f, 3, 1.5f, 4, "a tie keeps the earlier window (0.75 each)"},
        {true, 8, 1.0f, 3, 1.6f, 3, "8 is a multiple of 4 too, but 0.80 beats 0.75"},
    };
    const int sr = 44100;
    for (const Case& c : cases)
    {
        CPulsor3::BestCandidate best;
        best.beatsPerBar = 8;
        float tempo = 0.0f;
        const DownbeatResult first{88200, c.firstScore, 1000, 0.5f, c.firstMeter};
        const DownbeatResult second{66150, c.secondScore, 2000, 0.5f, c.secondMeter};
        EXPECT_TRUE(CPulsor3::ApplyCandidateRule(&best, first, c.prefer, sr, &tempo)) << c.why;
        CPulsor3::ApplyCandidateRule(&best, second, c.prefer, sr, &tempo);
        EXPECT_EQ(best.beatsPerBar, c.winnerMeter) << c.why;
        const DownbeatResult& w = best.beatsPerBar == c.firstMeter && best.downbeat == 1000 ? first : second;
        EXPECT_EQ(best.barLength, w.barLength) << c.why;
        EXPECT_FLOAT_EQ(tempo, w.beatsPerBar * 60.0f * sr / w.barLength) << c.why;
    }
}

// Clicks 1 s apart: each gives one onset.
std::vector<std::vector<float>> Clicks(int count, int sampleRate)
{
    Options o;
    o.clicksOnly = true;
    o.bpm = 60.0;
    o.channels = 1;
    o.sampleRate = sampleRate;
    o.firstBeatSeconds = 0.5;
    o.seconds = count + 0.25;
    return drumsynth::Render(o);
}

TEST(WindowedEngine, TooFewOnsetsEndCleanly)
{
    struct Case
    {
        int clicks;
        int finishCode;
        const char* why;
    };
    const std::vector<Case> cases = {
        {0, kVynErrNotEnoughData, "silence"},
        {3, kVynErrNotEnoughData, "three onsets"},
        {4, 0, "four onsets finish, but are too few to track"},
        {6, 0, "six onsets are still too few to track"},
    };
    for (const Case& c : cases)
    {
        const int sr = 44100;
        const auto audio = Clicks(c.clicks, sr);
        const EngineHandle engine = MakeWindowed(sr, 1);
        ASSERT_NE(engine, nullptr);
        enginerun::Feed(engine.get(), audio, 512);
        // The application's bridge: finish, track, copy the result whatever the codes.
        EXPECT_EQ(engine->FinishPreAnalysis(true), c.finishCode) << c.why;
        EXPECT_EQ(engine->TrackBeats(0.0f, 0, false, false), kVynErrWrongState) << c.why;
        CPulsorResultIf* result = nullptr;
        ASSERT_TRUE(CPulsorResultIf::CreateInstance(&result));
        EXPECT_EQ(engine->GetResult(result, 0), 0) << c.why;
        EXPECT_EQ(result->GetNumBeats(), 0) << c.why;
        EXPECT_EQ(engine->GetNumBeats(0), 0) << c.why;
        EXPECT_EQ(engine->GetNumBeats(1), 0) << c.why;
        PulsorBeat beat{7, 7.0f, 7.0f};
        EXPECT_EQ(engine->GetBeat(&beat, 0, 0), kVynErrInvalidArgument) << c.why;
        if (c.finishCode == 0)
        {
            EXPECT_EQ(engine->GetBeatsPerBar(0), 0) << c.why;
            EXPECT_EQ(engine->GetDownbeatOffset(0, 0), 0) << c.why;
            EXPECT_EQ(result->GetBeatsPerBar(), 0) << c.why;
            EXPECT_EQ(engine->GetAverageTempo(0), 0.0f) << c.why;
            EXPECT_EQ(engine->GetAverageTempo(1), 0.0f) << c.why;
        }
        else
        {
            EXPECT_EQ(engine->GetBeatsPerBar(0), -1) << c.why;
            EXPECT_EQ(engine->GetDownbeatOffset(0, 0), -1) << c.why;
        }
        CPulsorResultIf::DestroyInstance(&result);
    }
}

TEST(WindowedEngine, SteadySineAfterAPieceLeavesNothingOfThatPiece)
{
    // The application reuses one result object: a piece with no onsets that
    // follows a tracked one, on the same engine after Reset, must end in
    // "too few onsets" with no beats, not with the earlier piece's.
    const Options o{.channels = 2, .seconds = 20.0};
    const EngineHandle engine = enginerun::AnalyseAndTrack(drumsynth::Render(o), o.sampleRate);
    ASSERT_NE(engine, nullptr);
    CPulsorResultIf* result = nullptr;
    ASSERT_TRUE(CPulsorResultIf::CreateInstance(&result));
    ASSERT_EQ(engine->GetResult(result, 0), 0);
    ASSERT_GT(result->GetNumBeats(), 0);

    const double pi = 3.14159265358979323846;
    std::vector<std::vector<float>> sine(2, std::vector<float>(static_cast<size_t>(o.sampleRate * 10)));
    for (size_t i = 0; i < sine[0].size(); ++i)
        sine[0][i] = sine[1][i] = 0.5f * static_cast<float>(std::sin(2.0 * pi * 440.0 * i / o.sampleRate));
    EXPECT_EQ(engine->Reset(), 0);
    enginerun::Feed(engine.get(), sine, 512);
    EXPECT_EQ(engine->FinishPreAnalysis(true), kVynErrNotEnoughData);
    EXPECT_EQ(engine->TrackBeats(0.0f, 0, false, false), kVynErrWrongState);
    EXPECT_EQ(engine->GetResult(result, 0), 0);
    EXPECT_EQ(result->GetNumBeats(), 0);
    EXPECT_EQ(engine->GetNumBeats(0), 0);
    EXPECT_EQ(engine->GetNumBeats(1), 0);
    EXPECT_EQ(engine->GetBeatsPerBar(0), -1);
    EXPECT_FALSE(engine->IsTempoAvailable());
    CPulsorResultIf::DestroyInstance(&result);
}

TEST(WindowedEngine, ListIndicesOtherThanOneReadTheTrackedBeats)
{
    const Options o{.channels = 1, .seconds = 20.0};
    const EngineHandle engine = enginerun::AnalyseAndTrack(drumsynth::Render(o), o.sampleRate);
    ASSERT_NE(engine, nullptr);
    for (int list : {5, -1, 2})
    {
        EXPECT_EQ(engine->GetNumBeats(list), engine->GetNumBeats(0)) << list;
        EXPECT_EQ(engine->GetBeatsPerBar(list), engine->GetBeatsPerBar(0)) << list;
        EXPECT_EQ(engine->GetDownbeatOffset(0, list), engine->GetDownbeatOffset(0, 0)) << list;
        EXPECT_EQ(engine->GetAverageTempo(list), engine->GetAverageTempo(0)) << list;
        PulsorBeat a{};
        PulsorBeat b{};
        const int last = engine->GetNumBeats(0) - 1;
        EXPECT_EQ(engine->GetBeat(&a, last, list), 0) << list;
        engine->GetBeat(&b, last, 0);
        EXPECT_EQ(a.position, b.position) << list;
    }
    PulsorBeat beat{};
    EXPECT_EQ(engine->GetBeat(&beat, engine->GetNumBeats(0), 0), kVynErrInvalidArgument);
    EXPECT_EQ(engine->GetBeat(&beat, -1, 0), kVynErrInvalidArgument);
    EXPECT_EQ(engine->GetBeat(nullptr, 0, 0), kVynErrInvalidArgument);
}

TEST(WindowedEngine, GridFollowsAGivenTempoAndDownbeat)
{
    // The meter estimate is bypassed: the exact bar and downbeat are restored
    // as pre-analysis data and the exact tempo is set before tracking.
    struct Case
    {
        double bpm;
        bool clicksOnly;
        const char* why;
    };
    for (const Case& c : {Case{120.0, false, "drum loop at 120"}, Case{120.0, true, "clicks at 120"},
                          Case{96.0, false, "drum loop at 96"}})
    {
        Options o;
        o.bpm = c.bpm;
        o.clicksOnly = c.clicksOnly;
        o.channels = 1;
        o.seconds = 30.0;
        o.firstBeatSeconds = 0.25;
        const auto audio = drumsynth::Render(o);
        const EngineHandle engine = MakeWindowed(o.sampleRate, 1);
        ASSERT_NE(engine, nullptr);
        enginerun::Feed(engine.get(), audio, 512);
        ASSERT_EQ(engine->FinishPreAnalysis(true), 0) << c.why;

        const enginerun::PreAnalysisData d = enginerun::ReadPreAnalysisData(engine.get(), false);
        ASSERT_EQ(d.code, 0);
        const std::vector<BeatMark> onsetCopy(d.onsets, d.onsets + d.numOnsets);
        const std::vector<float> hypothesisCopy(d.hypotheses, d.hypotheses + 63);
        const double barSeconds = 4 * 60.0 / c.bpm;
        const int downbeat = static_cast<int>(std::lround((o.firstBeatSeconds + 2 * barSeconds) * o.sampleRate));
        const int barLength = static_cast<int>(std::lround(barSeconds * o.sampleRate));
        ASSERT_EQ(engine->SetPreAnalysisData(onsetCopy.data(), d.numOnsets, hypothesisCopy.data(), 7, d.exponent,
                                             downbeat, barLength),
                  0);
        ASSERT_EQ(engine->SetTempo(static_cast<float>(c.bpm)), 0);
        ASSERT_EQ(engine->TrackBeats(0.0f, 0, false, false), 0) << c.why;
        SCOPED_TRACE(std::string(c.why) + "\n" + enginerun::Describe(engine.get()));

        EXPECT_NEAR(engine->GetAverageTempo(1), c.bpm, 0.005) << c.why;
        EXPECT_NEAR(engine->GetAverageTempo(0), c.bpm, 0.01) << c.why;
        EXPECT_EQ(engine->GetBeatsPerBar(0), 8) << c.why;
        // The grid is straight to 1.5 ms over the whole piece, and its phase
        // is that of the half-beats up to the onsets' own bias (a kick's
        // level peak comes a few milliseconds after its start).
        const std::vector<PulsorBeat> grid = enginerun::ReadList(engine.get(), 1);
        ASSERT_GT(grid.size(), 2u);
        const double truth = 30.0 / c.bpm * o.sampleRate;
        double worst = 0.0;
        for (size_t k = 0; k < grid.size(); ++k)
            worst = std::max(worst, std::fabs(grid[k].position - (grid[0].position + k * truth)));
        EXPECT_LE(worst, 0.0015 * o.sampleRate) << c.why;
        const double phase = std::fmod(grid[0].position - o.firstBeatSeconds * o.sampleRate + 100 * truth, truth);
        EXPECT_LE(std::min(phase, truth - phase), 0.010 * o.sampleRate) << c.why;
        // Every entry offset + 8k of list 0 sits on a bar start.
        const std::vector<PulsorBeat> beats = enginerun::ReadList(engine.get(), 0);
        const int offset = engine->GetDownbeatOffset(0, 0);
        const std::vector<double> bars = EventTimes(o, 1.0, 4);
        for (size_t i = static_cast<size_t>(offset); i < beats.size(); i += 8)
        {
            const double t = beats[i].position / static_cast<double>(o.sampleRate);
            double nearest = 1e9;
            for (double b : bars)
                nearest = std::min(nearest, std::fabs(b - t));
            EXPECT_LE(nearest, 0.025) << c.why << ": entry " << i << " at " << t;
        }
    }
}

TEST(WindowedEngine, BadInputIsRefused)
{
    const EngineHandle engine = MakeWindowed(44100, 2);
    ASSERT_NE(engine, nullptr);
    enginerun::ExpectFreshEngineRefusesBadInput(engine.get());
    EXPECT_EQ(engine->GetBeatsPerBar(0), -1);
}

TEST(WindowedEngine, ResetReturnsToAFreshState)
{
    const Options o{.channels = 1, .seconds = 20.0};
    const auto audio = drumsynth::Render(o);
    const EngineHandle engine = enginerun::AnalyseAndTrack(audio, o.sampleRate);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->Reset(), 0);
    EXPECT_EQ(engine->GetBeatsPerBar(0), -1);
    EXPECT_EQ(engine->GetNumBeats(0), 0);
    EXPECT_FALSE(engine->IsTempoAvailable());
    EXPECT_EQ(engine->GetRawTempo(), 0.0f);
    enginerun::Feed(engine.get(), audio, 512);
    ASSERT_EQ(engine->FinishPreAnalysis(true), 0);
    ASSERT_EQ(engine->TrackBeats(0.0f, 0, false, false), 0);
    EXPECT_NEAR(engine->GetTempo(), 120.0f, 1.8f);
}

} // namespace
