// End to end on synthetic structure: sections of distinct content on a beat
// grid, first as crafted frames restored from a block (exact, independent of
// the features), then as audio whose positions fall on frame centres.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BarTestSupport.h"
#include "baranalyser/Quentor.h"
#include "baranalyser/QuentorResultIf.h"
#include "beattracker/CPulsor_If.h"
#include "vectorlib/vynfFunctionTable.h"

namespace
{
using bartest::Analyser;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBarsPerSection = 8;
// The last section runs this much longer: the band of distances behind the
// novelty ends kernelSize (32) positions before the piece does, so a change
// is seen whole only with at least 32 positions after it.
constexpr int kTailBars = 4;

const vynquentor::Quentor& Impl(const Analyser& a)
{
    return *dynamic_cast<const vynquentor::Quentor*>(a.q);
}

// What the analyser found, read through its public interface.
struct Found
{
    int code = -1;
    int phase = -1;
    std::vector<float> startTimes;
    std::vector<int> labels;
    std::vector<int> startPositions;
    std::vector<int> jumpTargets;
};

Found Read(const Analyser& a, int code)
{
    Found f;
    f.code = code;
    f.phase = a->GetPhase();
    QuentorResultIf* result = nullptr;
    QuentorResultIf::CreateInstance(&result);
    if (a->GetResult(result) == 0)
        for (int j = 0; j < result->GetNumEntries(); ++j)
        {
            f.startTimes.push_back(result->GetEntry(j).time);
            f.labels.push_back(result->GetEntry(j).label);
        }
    QuentorResultIf::DestroyInstance(&result);
    const auto& starts = Impl(a).GetSegmentStartPositions();
    for (int j = 0; j < starts.length; ++j)
        f.startPositions.push_back(starts.rows[0][j]);
    const auto& targets = Impl(a).GetJumpTargets();
    for (int k = 0; k < targets.length; ++k)
        f.jumpTargets.push_back(targets.rows[0][k]);
    return f;
}

int SegmentOf(const std::vector<int>& starts, int p)
{
    int j = 0;
    while (j + 1 < static_cast<int>(starts.size()) && starts[static_cast<size_t>(j + 1)] <= p)
        ++j;
    return j;
}

std::vector<int> ExpectedLabels(const std::string& layout)
{
    std::vector<int> labels;
    std::string seen;
    for (char c : layout)
    {
        size_t at = seen.find(c);
        if (at == std::string::npos)
        {
            seen.push_back(c);
            at = seen.size() - 1;
        }
        labels.push_back(static_cast<int>(at) + 1);
    }
    return labels;
}

// Checks the segmentation of a piece whose sections last `perSection`
// positions and whose beat entry i lies at entryTimes[i].
void ExpectSections(const Found& f, const std::string& layout, int perSection, const std::vector<float>& entryTimes)
{
    ASSERT_EQ(f.code, 0);
    EXPECT_EQ(f.phase, 0);
    std::vector<int> starts;
    std::vector<float> times;
    for (size_t s = 0; s < layout.size(); ++s)
    {
        starts.push_back(static_cast<int>(s) * perSection);
        times.push_back(entryTimes[2 * s * static_cast<size_t>(perSection)]);
    }
    EXPECT_EQ(f.startPositions, starts);
    EXPECT_EQ(f.startTimes, times);
    EXPECT_EQ(f.labels, ExpectedLabels(layout));
}

// Every position of a repeated section jumps to a position of another
// segment with the same label.
void ExpectJumpsIntoRepeats(const Found& f, int skipFirstOfSection)
{
    if (f.labels.empty())
        return;
    for (int p = 0; p < static_cast<int>(f.jumpTargets.size()); ++p)
    {
        const int own = SegmentOf(f.startPositions, p);
        if (skipFirstOfSection && p == f.startPositions[static_cast<size_t>(own)] && p > 0)
            continue;
        const int label = f.labels[static_cast<size_t>(own)];
        int repeats = 0;
        for (int l : f.labels)
            repeats += l == label;
        if (repeats < 2)
            continue;
        const int target = f.jumpTargets[static_cast<size_t>(p)];
        const int into = SegmentOf(f.startPositions, target);
        EXPECT_NE(into, own) << "position " << p << " jumps inside its own segment";
        EXPECT_EQ(f.labels[static_cast<size_t>(into)], label) << "position " << p << " jumps to " << target;
    }
}

// ---- frame level ------------------------------------------------------

// One frame per beat entry (half-beats 0.25 s apart), its vector fixed by the
// section and the entry's place in the bar: a section's base vector plus a
// small pattern per place.
struct FramePiece
{
    std::vector<bartest::Frame> frames;
    std::vector<float> entryTimes;
};

// With straddle, the first entry of every later section is the mean of the
// vectors before and after the change, as a frame across the change would be.
FramePiece MakeFramePiece(const std::string& layout, int entriesPerBar, bool straddle = false)
{
    std::mt19937 rng(21);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    float base[3][bartest::kDims];
    for (auto& v : base)
        for (float& x : v)
            x = normal(rng);
    std::vector<std::vector<float>> pattern(static_cast<size_t>(entriesPerBar), std::vector<float>(bartest::kDims));
    for (auto& v : pattern)
        for (float& x : v)
            x = 0.1f * normal(rng);

    FramePiece piece;
    const int perSection = kBarsPerSection * entriesPerBar;
    const int sections = static_cast<int>(layout.size());
    const int entries = perSection * sections + kTailBars * entriesPerBar;
    for (int i = 0; i < entries; ++i)
    {
        bartest::Frame f;
        const int section = layout[static_cast<size_t>(std::min(i / perSection, sections - 1))] - 'A';
        const int before = i >= perSection ? layout[static_cast<size_t>(std::min(i / perSection, sections - 1) - 1)] - 'A' : section;
        const bool across = straddle && i % perSection == 0 && i / perSection < sections && i > 0;
        for (int d = 0; d < bartest::kDims; ++d)
        {
            const float own = base[section][d];
            const float value = across ? 0.5f * (own + base[before][d]) : own;
            f.values[d] = value + pattern[static_cast<size_t>(i % entriesPerBar)][static_cast<size_t>(d)];
        }
        f.time = 0.5f + 0.25f * static_cast<float>(i);
        piece.frames.push_back(f);
        piece.entryTimes.push_back(f.time);
    }
    return piece;
}

TEST(StructureFromFrames, SectionsGiveBarAlignedLabelledSegments)
{
    struct Case
    {
        const char* layout;
        int entriesPerBar;
        const char* why;
    };
    const Case cases[] = {
        {"ABCABC", 8, "4/4: four positions per bar"},
        {"ABCABC", 6, "3/4: three positions per bar, starts on the downbeats"},
        {"AABCAABC", 8, "a section played twice in a row is one segment"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const FramePiece piece = MakeFramePiece(c.layout, c.entriesPerBar);
        Analyser a;
        ASSERT_EQ(bartest::Restore(a.q, piece.frames), 0);
        const auto beats = bartest::MakeBeats(piece.entryTimes, c.entriesPerBar);
        const Found f = Read(a, a->Process(beats->result));

        std::string merged;
        for (const char* s = c.layout; *s != '\0'; ++s)
            if (merged.empty() || merged.back() != *s)
                merged.push_back(*s);
        const int perSection = kBarsPerSection * c.entriesPerBar / 2;
        if (merged.size() == std::string(c.layout).size())
        {
            ExpectSections(f, c.layout, perSection, piece.entryTimes);
        }
        else
        {
            ASSERT_EQ(f.code, 0);
            EXPECT_EQ(f.phase, 0);
            EXPECT_EQ(f.labels, ExpectedLabels(merged));
        }
        ExpectJumpsIntoRepeats(f, 0);
        // Identical vectors: a jump lands on the same place in the bar.
        const int positionsPerBar = c.entriesPerBar / 2;
        for (size_t p = 0; p < f.jumpTargets.size(); ++p)
            EXPECT_EQ(f.jumpTargets[p] % positionsPerBar, static_cast<int>(p) % positionsPerBar) << "position " << p;
    }
}

TEST(StructureFromFrames, ASectionHeardOnceKeepsItsOwnLabel)
{
    // B and C are heard once. Their positions are most like the next
    // section's first position, which straddles the change and so holds half
    // of them; a target on a segment start counts for the segment before it,
    // so each votes for itself and keeps a label of its own.
    const FramePiece piece = MakeFramePiece("ABACA", 8, true);
    Analyser a;
    ASSERT_EQ(bartest::Restore(a.q, piece.frames), 0);
    const auto beats = bartest::MakeBeats(piece.entryTimes, 8);
    const Found f = Read(a, a->Process(beats->result));
    ExpectSections(f, "ABACA", 32, piece.entryTimes);
    EXPECT_EQ(f.labels, (std::vector<int>{1, 2, 1, 3, 1}));
}

// ---- audio -------------------------------------------------------------

constexpr int kLoop = 22528;     // one beat: 11 hops of 2048 samples
constexpr int kHalfBeat = 11264; // beat entries are half-beats
constexpr int kFirstEntry = 8192;

// One beat of each timbre, all below 5 kHz (nothing folds back in the
// decimation) and steady, so that frames at any place in the beat look alike:
// a harmonic tone at 219 Hz, a band of partials at 1.6 ... 3.1 kHz, and a low
// tone at 80 and 241 Hz. Frequencies are whole cycles per loop.
std::vector<std::vector<float>> MakeLoops()
{
    std::vector<std::vector<float>> loops(3, std::vector<float>(kLoop, 0.0f));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    std::vector<double> bandPhase(200);
    for (double& p : bandPhase)
        p = phase(rng);
    std::vector<double> floorPhase(190);
    for (double& p : floorPhase)
        p = phase(rng);
    for (int n = 0; n < kLoop; ++n)
    {
        const double x = 2.0 * kPi * n / kLoop; // one cycle per loop
        double tone = 0.0;
        for (int h = 1; h <= 6; ++h)
            tone += 0.5 / h * std::sin(112.0 * h * x);
        double band = 0.0;
        for (int m = 0; m < 115; ++m)
            band += 0.02 * std::sin((800.0 + 7.0 * m) * x + bandPhase[static_cast<size_t>(m)]);
        const double low = 0.8 * std::sin(41.0 * x) + 0.2 * std::sin(123.0 * x);
        double floor = 0.0;
        for (int m = 0; m < 190; ++m)
            floor += 0.004 * std::sin((20.0 + 13.0 * m) * x + floorPhase[static_cast<size_t>(m)]);
        loops[0][static_cast<size_t>(n)] = static_cast<float>(tone + floor);
        loops[1][static_cast<size_t>(n)] = static_cast<float>(band + floor);
        loops[2][static_cast<size_t>(n)] = static_cast<float>(low + floor);
    }
    return loops;
}

struct AudioPiece
{
    std::vector<std::vector<float>> channels;
    std::vector<float> entryTimes;
    int perSection = 0;
};

// Sections of 8 bars; each starts 2048 samples after its first position's
// frame does, so that frame holds a trace of the section before (which keeps
// it from being identical to the later positions) and the half-beat entry
// before it only a trace of the new one. Every later position of a section
// sees the loop at the same phase.
AudioPiece MakeAudioPiece(const std::string& layout, int entriesPerBar, float rate)
{
    static const std::vector<std::vector<float>> loops = MakeLoops();
    AudioPiece piece;
    piece.perSection = kBarsPerSection * entriesPerBar / 2;
    const int sections = static_cast<int>(layout.size());
    const int tailPositions = kTailBars * entriesPerBar / 2;
    const int entries = 2 * (piece.perSection * sections + tailPositions);
    const int sectionSamples = kLoop * piece.perSection;
    const int firstStart = kFirstEntry - 6144;
    const int total = firstStart + sectionSamples * sections + kLoop * tailPositions + 8192;
    piece.channels.assign(1, std::vector<float>(static_cast<size_t>(total)));
    for (int n = 0; n < total; ++n)
    {
        const int section = std::min(std::max(n - firstStart, 0) / sectionSamples, sections - 1);
        const int phase = ((n - firstStart) % kLoop + kLoop) % kLoop;
        piece.channels[0][static_cast<size_t>(n)] =
            loops[static_cast<size_t>(layout[static_cast<size_t>(section)] - 'A')][static_cast<size_t>(phase)];
    }
    for (int i = 0; i < entries; ++i)
        piece.entryTimes.push_back(static_cast<float>((kFirstEntry + static_cast<double>(kHalfBeat) * i) / rate));
    return piece;
}

Found AnalyseAudio(const AudioPiece& piece, int entriesPerBar, float rate)
{
    Analyser a(rate, 1);
    bartest::Feed(a.q, piece.channels, 65536);
    EXPECT_EQ(a->FinishPreAnalysis(), 0);
    const auto beats = bartest::MakeBeats(piece.entryTimes, entriesPerBar);
    return Read(a, a->Process(beats->result));
}

TEST(StructureFromAudio, SectionsGiveBarAlignedLabelledSegments)
{
    struct Case
    {
        const char* layout;
        int entriesPerBar;
        float rate;
        const char* why;
    };
    const Case cases[] = {
        {"ABCABC", 8, 44100.0f, "4/4 at 44.1 kHz"},
        {"ABCABC", 6, 44100.0f, "3/4: starts on the downbeats"},
        {"ABCABC", 8, 48000.0f, "48 kHz: frames line up with the beats as at 44.1 kHz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const AudioPiece piece = MakeAudioPiece(c.layout, c.entriesPerBar, c.rate);
        const Found f = AnalyseAudio(piece, c.entriesPerBar, c.rate);
        ExpectSections(f, c.layout, piece.perSection, piece.entryTimes);
        ExpectJumpsIntoRepeats(f, 1);
    }
}

TEST(StructureFromAudio, TheGenericVectorLevelFindsTheSameStructure)
{
    // Features differ in their last bits between vector levels; the
    // segmentation and the labels must not.
    const AudioPiece piece = MakeAudioPiece("ABCABC", 8, 44100.0f);
    const Found best = AnalyseAudio(piece, 8, 44100.0f);
    vynfResetDispatch();
    vynfInitWithFeatures(-1, 0);
    ASSERT_EQ(vynfDispatchLevel.load(), kVynfLevelGeneric);
    const Found generic = AnalyseAudio(piece, 8, 44100.0f);
    vynfResetDispatch();
    vynfInit(-1);
    EXPECT_EQ(generic.phase, best.phase);
    EXPECT_EQ(generic.startPositions, best.startPositions);
    EXPECT_EQ(generic.labels, best.labels);
    EXPECT_EQ(generic.jumpTargets, best.jumpTargets);
}

TEST(StructureFromAudio, WithTheBeatTrackerEveryChangeGetsABarStart)
{
    // The same sections with a click on every beat, louder on the downbeat,
    // through the beat tracker as the application runs it.
    const float rate = 44100.0f;
    AudioPiece piece = MakeAudioPiece("ABCABC", 8, rate);
    std::vector<float>& audio = piece.channels[0];
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (size_t i = 0; i < piece.entryTimes.size(); i += 2)
    {
        const int at = kFirstEntry + kHalfBeat * static_cast<int>(i);
        const float accent = i % 8 == 0 ? 1.0f : 0.5f;
        for (int n = 0; n < 220 && at + n < static_cast<int>(audio.size()); ++n)
            audio[static_cast<size_t>(at + n)] += accent * noise(rng) * std::exp(-static_cast<float>(n) / 44.0f);
    }

    CPulsor_If* tracker = nullptr;
    ASSERT_EQ(CPulsor_If::CreateInstance(&tracker, static_cast<int>(rate), 1, 1, 30.0f), 0);
    tracker->SetPreferFourBeatMeter(true);
    bartest::Analyser analyser(rate, 1);
    std::vector<float*> block(1);
    for (size_t at = 0; at < audio.size(); at += 512)
    {
        const int n = static_cast<int>(std::min<size_t>(512, audio.size() - at));
        block[0] = audio.data() + at;
        tracker->PreProcess(block.data(), n);
        analyser->PreProcess(block.data(), n);
    }
    ASSERT_EQ(tracker->FinishPreAnalysis(true), 0);
    ASSERT_EQ(analyser->FinishPreAnalysis(), 0);
    ASSERT_EQ(tracker->TrackBeats(0.0f, 0, false, false), 0);
    bartest::BeatResult beats;
    ASSERT_EQ(tracker->GetResult(beats.result, 0), 0);
    CPulsor_If::DestroyInstance(&tracker);
    const Found f = Read(analyser, analyser->Process(beats.result));
    ASSERT_EQ(f.code, 0);

    const double bar = 4.0 * kLoop / rate;
    const double sectionSeconds = static_cast<double>(kLoop) * piece.perSection / rate;
    const double firstStart = (kFirstEntry - 6144) / rate;
    int matched = 0;
    for (int s = 1; s < 6; ++s)
    {
        const double change = firstStart + s * sectionSeconds;
        bool found = false;
        for (float t : f.startTimes)
            found = found || std::fabs(t - change) <= bar;
        EXPECT_TRUE(found) << "no start within a bar of the change at " << change << " s";
        matched += found;
    }
    EXPECT_LE(static_cast<int>(f.startTimes.size()) - 1 - matched, 2) << "at most two extra starts";

    // The sections' middles carry labels that repeat as the sections do.
    std::vector<int> sectionLabels;
    for (int s = 0; s < 6; ++s)
    {
        const double middle = firstStart + (s + 0.5) * sectionSeconds;
        int j = 0;
        while (j + 1 < static_cast<int>(f.startTimes.size()) && f.startTimes[static_cast<size_t>(j + 1)] <= middle)
            ++j;
        sectionLabels.push_back(f.labels[static_cast<size_t>(j)]);
    }
    EXPECT_EQ(sectionLabels[0], sectionLabels[3]);
    EXPECT_EQ(sectionLabels[1], sectionLabels[4]);
    EXPECT_EQ(sectionLabels[2], sectionLabels[5]);
    EXPECT_NE(sectionLabels[0], sectionLabels[1]);
    EXPECT_NE(sectionLabels[1], sectionLabels[2]);
    EXPECT_NE(sectionLabels[0], sectionLabels[2]);
}
} // namespace
