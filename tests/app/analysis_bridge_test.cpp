/*
 * Tests CvynHarloQuentorSource, the audio source that hands each block to a bar analyser
 * (QuentorIf) and a beat tracker (CPulsor_If) and turns their results into markers and jump lists.
 * Most tests drive it the way the analysis task does (SetNumChannels, prepareToPlay, every block,
 * releaseResources) through analyse or analyseInBlocksOf. They then check the error text, the
 * markers and jump lists, and that the input buffer's bits are unchanged. A second group installs
 * FailingHooks as the vynf memory hooks so that chosen allocations fail, and checks that each
 * failure gives one known text and frees every block. The last group calls the static
 * BuildJumpLists directly, partly on crafted pre-analysis data, to check which beats become points
 * and which point each target names.
 */
#include "app/CvynHarloQuentorSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include "AllocationCount.h"
#include "AnalysisTestAudio.h"
#include "baranalyser/Quentor.h"
#include "vectorlib/vynfMemory.h"

namespace
{
    // The block size every prepareToPlay announces. analyse also hands blocks of this size, with a
    // shorter last one when the length is not a multiple: 1000 samples go as 512 then 488.
    constexpr int kBlock = 512;

    // What the analysis task does with the bridge, without a file: prepare,
    // every block in turn, release.
    void analyse (CvynHarloQuentorSource& bridge, juce::AudioBuffer<float>& audio, double sampleRate,
                  const std::function<void()>& afterPrepare = {})
    {
        // Must come before prepareToPlay: the creations there use the channel count, as the
        // zero-channel case in the first test shows by failing at creation.
        bridge.SetNumChannels (audio.getNumChannels());
        bridge.prepareToPlay (kBlock, sampleRate);
        // Runs after the creations and before the first block. The memory test uses it to set
        // FailingHooks::created, so that largest and failAbove only see allocations made after the
        // creations.
        if (afterPrepare)
            afterPrepare();
        // jmin clips the last block to the samples that remain, so no block reads past the
        // buffer's end.
        for (int start = 0; start < audio.getNumSamples(); start += kBlock)
            bridge.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, start, juce::jmin (kBlock, audio.getNumSamples() - start)));
        // The release at the end also destroys the analysers, while the jump lists stay (checked
        // at the end of the repeating-piece test).
        bridge.releaseResources();
    }

    // The jump lists keep their promises: numBeats / 2 points, ascending,
    // and every target names a point or is -1.
    void expectConsistentJumpLists (CvynHarloQuentorSource& bridge)
    {
        const auto times = bridge.GetJumpTimes();
        const auto targets = bridge.GetJumpTargets();
        ASSERT_EQ (times.size(), targets.size());
        ASSERT_NE (bridge.GetBeatResult(), nullptr);
        // GetNumBeats counts half-beat entries (384 for the 192 beats of the 96 s piece), so
        // numBeats / 2 in integer division is one point per beat.
        EXPECT_EQ (times.size(), bridge.GetBeatResult()->GetNumBeats() / 2);
        // Strictly ascending, so no two points share a time.
        for (int i = 1; i < times.size(); ++i)
            EXPECT_LT (times[i - 1], times[i]) << "point " << i;
        for (int i = 0; i < targets.size(); ++i)
        {
            // -1 marks a point without a target. Any other value is an index into the same list,
            // hence 0 <= target < size.
            EXPECT_GE (targets[i], -1);
            EXPECT_LT (targets[i], targets.size());
        }
    }
}

// After a failed creation, the text lists each refusing interface in a fixed order, bar analyser
// first, each message ending in ". ". Later blocks, repeated releases and queries change neither
// the text nor the lists.
TEST (AnalysisBridge, AFailedCreationLeavesOnlyItsTextsAndNothingElseRuns)
{
    struct Case { double rate; int channels; const char* text; bool rateRefused; const char* why; };
    const Case cases[] = {
        { 0.0, 2, "QuentorIf::CreateInstance() failed with error code 2. CPulsor_If::CreateInstance() failed with error code 5000004. ",
          true, "no rate: both refuse, the bar analyser with its argument code, the beat tracker with its rate code" },
        { 8000.0, 2, "CPulsor_If::CreateInstance() failed with error code 5000004. ",
          true, "a rate below the beat tracker's 11025 Hz: only it refuses, and names the rate, not memory" },
        { 44100.0, 0, "QuentorIf::CreateInstance() failed with error code 2. CPulsor_If::CreateInstance() failed with error code 1000001. ",
          false, "no channel: not a rate refusal" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CvynHarloQuentorSource bridge;
        bridge.SetNumChannels (c.channels);
        // Both creations happen here, so the text is already final before any block arrives.
        bridge.prepareToPlay (kBlock, c.rate);
        EXPECT_EQ (bridge.GetErrorMessage(), juce::String (c.text));
        // True exactly in the two cases whose text carries the beat tracker's rate code. The
        // no-channel case also has two failures but is false, so the flag is not just the presence
        // of a text.
        EXPECT_EQ (bridge.IsSampleRateRefused(), c.rateRefused);

        auto audio = analysistest::renderPiece ("AB", 44100.0, 2);
        const auto before = juce::AudioBuffer<float> (audio);
        // Unlike analyse, only whole blocks are handed here; a trailing partial block is left out.
        for (int start = 0; start + kBlock <= audio.getNumSamples(); start += kBlock)
            bridge.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, start, kBlock));
        bridge.releaseResources();
        // A second release after a failed creation must change nothing, and the text must survive
        // both releases.
        bridge.releaseResources();

        EXPECT_EQ (bridge.GetErrorMessage(), juce::String (c.text));
        EXPECT_EQ (bridge.GetNumMarkers(), 0);
        EXPECT_TRUE (bridge.GetMarkers().isEmpty());
        EXPECT_TRUE (bridge.GetJumpTimes().isEmpty());
        // Without analysers, GetJumpTarget answers 0.0f rather than a time.
        EXPECT_EQ (bridge.GetJumpTarget (10.0f, 20.0f), 0.0f);
        // memcmp compares bits, so even a sign change of a zero or a NaN written into channel 0
        // would fail.
        EXPECT_EQ (0, std::memcmp (audio.getReadPointer (0), before.getReadPointer (0), sizeof (float) * (size_t) audio.getNumSamples()));
    }
}

// An input too quiet to analyse is not an error in itself. Silence ends with no text at all, while
// a few clicks finish the onsets but fail in Process with code 5. In both cases no markers and no
// jump lists remain.
TEST (AnalysisBridge, QuietInputsEndWithoutResultsAndWithOnlyTheCodesTexts)
{
    struct Case { juce::AudioBuffer<float> audio; const char* text; const char* why; };
    Case cases[] = {
        { analysistest::renderSilence (1.0, 44100.0, 2), "",
          "one second of silence: no onset, the post-analysis ends silently" },
        { analysistest::renderClicks (25.0, { 2.0, 7.0, 12.0, 17.0, 22.0 }, 44100.0, 2),
          "QuentorIf::Process() failed with error code 5. ",
          "five clicks in 25 s: enough onsets to finish, too few to track; no beats means no structure" },
        { analysistest::renderClicks (25.0, { 3.0, 9.0, 15.0, 21.0 }, 44100.0, 1),
          "QuentorIf::Process() failed with error code 5. ",
          "four clicks in a mono file" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CvynHarloQuentorSource bridge;
        // The whole chain runs even when a step fails, so the text is checked after the release.
        analyse (bridge, c.audio, 44100.0);
        EXPECT_EQ (bridge.GetErrorMessage(), juce::String (c.text));
        EXPECT_EQ (bridge.GetNumMarkers(), 0);
        EXPECT_TRUE (bridge.GetMarkers().isEmpty());
        EXPECT_TRUE (bridge.GetJumpTimes().isEmpty());
        EXPECT_TRUE (bridge.GetJumpTargets().isEmpty());
    }
}

// A piece with repeating sections must give at least two segments, consistent jump lists and a
// jump target inside a repeat. The queries must allocate nothing, and the release must keep the
// lists.
TEST (AnalysisBridge, ARepeatingPieceGivesLabelledSegmentsAndJumpPoints)
{
    struct Case { double rate; int channels; const char* why; };
    const Case cases[] = {
        { 44100.0, 2, "stereo at 44.1 kHz" },
        { 48000.0, 1, "mono at 48 kHz: one channel reaches both analysers" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto audio = analysistest::renderPiece ("ABCABC", c.rate, c.channels);
        const auto before = juce::AudioBuffer<float> (audio);
        CvynHarloQuentorSource bridge;
        analyse (bridge, audio, c.rate);

        EXPECT_EQ (bridge.GetErrorMessage(), juce::String());
        EXPECT_FALSE (bridge.IsSampleRateRefused());
        ASSERT_GE (bridge.GetNumMarkers(), 2);
        EXPECT_EQ (bridge.GetMarkers().size(), bridge.GetNumMarkers());
        // The first segment must start before 1 s.
        EXPECT_LT (bridge.GetMarkers()[0].time, 1.0f) << "the first segment starts the piece";
        expectConsistentJumpLists (bridge);
        // 96 s at 120 BPM: about 192 beats, 384 half-beat entries.
        EXPECT_NEAR (bridge.GetJumpTimes().size(), 192, 12);
        // Six sections in 96 s are 16 s each. A jump from 20 s (inside the first B) towards 60 s
        // must land in [48, 80) s, which is the second A and B.
        const float target = bridge.GetJumpTarget (20.0f, 60.0f);
        EXPECT_GE (target, 48.0f);
        EXPECT_LT (target, 80.0f);
        {
            // The queries compute the similarities they read into room of
            // their own on the stack: asked from the message thread, they
            // allocate nothing.
            const ScopedAllocationCount count;
            // from takes 0, 7, ..., 91 (14 values) and towards takes 0, 11, ..., 88 (9 values):
            // 126 queries. The loop below adds 192 index lookups.
            for (float from = 0.0f; from < 96.0f; from += 7.0f)
                for (float towards = 0.0f; towards < 96.0f; towards += 11.0f)
                    bridge.GetJumpTarget (from, towards);
            for (float time = 0.0f; time < 96.0f; time += 0.5f)
                bridge.GetBarAnalyser()->GetJumpTargetIndex (time);
            // ScopedAllocationCount counts only this thread's allocations, so work on other
            // threads does not count here.
            EXPECT_EQ (count.count(), 0) << "allocations in the jump queries";
        }
        EXPECT_EQ (0, std::memcmp (audio.getReadPointer (0), before.getReadPointer (0), sizeof (float) * (size_t) audio.getNumSamples()))
            << "the bridge only reads";

        // The release at the chain's end destroys the analysers; the lists stay.
        const int points = bridge.GetJumpTimes().size();
        // After the release, GetBarAnalyser is null, the markers are gone and GetJumpTarget falls
        // back to 0.0f. The jump lists and the empty text stay.
        bridge.releaseResources();
        EXPECT_EQ (bridge.GetBarAnalyser(), nullptr);
        EXPECT_EQ (bridge.GetNumMarkers(), 0);
        EXPECT_EQ (bridge.GetJumpTarget (20.0f, 60.0f), 0.0f);
        EXPECT_EQ (bridge.GetJumpTimes().size(), points);
        EXPECT_EQ (bridge.GetErrorMessage(), juce::String());
    }
}

//==============================================================================
// Damaged float files: samples that are not numbers, and numbers far beyond
// any real signal.
namespace
{
    // Like analyse, but the blocks handed over may differ in size from the kBlock announced to
    // prepareToPlay.
    void analyseInBlocksOf (CvynHarloQuentorSource& bridge, juce::AudioBuffer<float>& audio, double sampleRate,
                            int blockSize)
    {
        bridge.SetNumChannels (audio.getNumChannels());
        bridge.prepareToPlay (kBlock, sampleRate);
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
            bridge.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, start, juce::jmin (blockSize, audio.getNumSamples() - start)));
        bridge.releaseResources();
    }

    // Compares every channel bit for bit, so NaNs compare equal to themselves here, unlike with
    // ==. b must have at least a's channels and samples.
    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}

// Each damaged sample gets a twin in a clean copy that holds 0 at the same spot. Equal markers and
// jump lists for the two copies then show that a non-finite sample is read as silence.
TEST (AnalysisBridge, SamplesThatAreNotNumbersReachTheAnalysersAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Damage { int channel; double seconds; float value; };
    struct Case { std::vector<Damage> damage; int channels; const char* why; };
    const Case cases[] = {
        { { { 0, 5.0, nan } }, 2, "one NaN in the left channel" },
        { { { 1, 0.0, inf }, { 0, 12.3, -inf }, { 1, 31.9, nan } }, 2,
          "infinities and a NaN, at the very start and near the end" },
        { { { 0, 3.0, nan }, { 0, 3.00002, nan }, { 0, 17.0, inf } }, 1, "a mono file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto clean = analysistest::renderPiece ("AB", 44100.0, c.channels);
        auto damaged = clean;
        for (const auto& d : c.damage)
        {
            // Seconds to sample index: 5.0 s gives 220500, and 3.00002 s gives 132300.882, rounded
            // to 132301. That puts the mono case's two NaNs on adjacent samples.
            const int at = (int) std::lround (d.seconds * 44100.0);
            clean.setSample (d.channel, at, 0.0f);
            damaged.setSample (d.channel, at, d.value);
        }
        // Copied after the damage, so sameBits checks that the bridge did not overwrite the
        // non-finite samples in the caller's buffer.
        const auto before = damaged;

        CvynHarloQuentorSource silenced, damagedBridge;
        analyse (silenced, clean, 44100.0);
        analyse (damagedBridge, damaged, 44100.0);

        ASSERT_EQ (silenced.GetErrorMessage(), juce::String());
        EXPECT_EQ (damagedBridge.GetErrorMessage(), juce::String());
        ASSERT_GE (silenced.GetNumMarkers(), 2);
        // Exact equality, not nearness: the silenced and the damaged input must give identical
        // segment times and labels.
        EXPECT_EQ (damagedBridge.GetNumMarkers(), silenced.GetNumMarkers());
        for (int i = 0; i < juce::jmin (silenced.GetMarkers().size(), damagedBridge.GetMarkers().size()); ++i)
        {
            EXPECT_EQ (damagedBridge.GetMarkers()[i].time, silenced.GetMarkers()[i].time) << "segment " << i;
            EXPECT_EQ (damagedBridge.GetMarkers()[i].label, silenced.GetMarkers()[i].label) << "segment " << i;
        }
        EXPECT_EQ (damagedBridge.GetJumpTimes(), silenced.GetJumpTimes());
        EXPECT_EQ (damagedBridge.GetJumpTargets(), silenced.GetJumpTargets());
        EXPECT_TRUE (sameBits (damaged, before)) << "the bridge only reads, also a damaged block";
    }
}

TEST (AnalysisBridge, DamagedBlocksLargerThanExpectedAreHandedOverWhole)
{
    // Prepared for 512-sample blocks, handed 4096: the non-finite samples
    // still become silence, and every sample reaches the analysers.
    auto audio = analysistest::renderPiece ("AB", 44100.0, 2);
    // A NaN every 997 samples, on channel i % 2: sample 0 on the left, 997 on the right, 1994 on
    // the left, and so on.
    for (int i = 0; i < audio.getNumSamples(); i += 997)
        audio.setSample (i % 2, i, std::numeric_limits<float>::quiet_NaN());

    CvynHarloQuentorSource bridge;
    analyseInBlocksOf (bridge, audio, 44100.0, 4096);
    EXPECT_EQ (bridge.GetErrorMessage(), juce::String());
    EXPECT_GE (bridge.GetNumMarkers(), 2);
    ASSERT_NE (bridge.GetBeatResult(), nullptr);
    // A block eight times the announced size must still reach the analysers whole: the beat count
    // and the last beat's time show that no samples were dropped.
    const int beats = bridge.GetBeatResult()->GetNumBeats();
    // 32 s at 120 BPM: 64 beats, twice that many half-beat entries; a piece
    // cut short by lost samples would lose its last beats.
    EXPECT_NEAR (beats, 128, 8);
    // The last beat lies past 30 s of the 32 s piece, so the end of the audio was analysed.
    EXPECT_GT (bridge.GetBeatResult()->GetBeat (beats - 1, 0), 30.0f);
}

TEST (AnalysisBridge, MusicOfAbsurdMagnitudeIsAnalysedWithoutACrash)
{
    auto audio = analysistest::renderPiece ("AB", 44100.0, 2);
    // Samples near 1e30 are still finite floats, so they are not replaced as the damaged ones are.
    // Any product of two of them, about 1e60, overflows float.
    audio.applyGain (1.0e30f);
    CvynHarloQuentorSource bridge;
    analyse (bridge, audio, 44100.0);
    // Too loud to find onsets in, not damaged: no text, and the lists agree.
    EXPECT_EQ (bridge.GetErrorMessage(), juce::String());
    // Whatever the analysers make of it, the two lists stay the same length.
    EXPECT_EQ (bridge.GetJumpTimes().size(), bridge.GetJumpTargets().size());
}

//==============================================================================
// Allocation failures inside the analysers: the memory hooks fail on demand.
namespace
{
    // Counts and fails allocations made through the vynf memory hooks. Its state is static and
    // shared, so only one ScopedFailingHooks may be active at a time.
    struct FailingHooks
    {
        static inline long allocations = 0;
        static inline long failAt = -1;       // the allocation number that fails; -1: none
        static inline int failAbove = -1;     // every allocation larger fails; -1: none
        static inline long live = 0;
        static inline int largest = 0;     // of the allocations after the creations
        static inline bool created = false;

        static bool shouldFail (int size)
        {
            // n is the zero-based number of this call, counted before the decision. Failed calls
            // count too, so with an unchanged order of allocations, failAt = k hits the same
            // allocation as number k of the counting run.
            const long n = allocations++;
            if (created)
                largest = juce::jmax (largest, size);
            // The size limit only applies once created is set, so the creations never fail by
            // size. failAt applies from the very first call.
            return n == failAt || (created && failAbove >= 0 && size > failAbove);
        }
        static void* alloc (int size, int alignment)
        {
            if (shouldFail (size))
                return nullptr;
            void* p = vynfDefaultAlloc (size, alignment);
            // live is the number of blocks currently held. Freeing them all brings it back to 0.
            live += p != nullptr;
            return p;
        }
        static void* realloc (void* block, int size, int alignment)
        {
            if (shouldFail (size))
                return nullptr;
            void* p = vynfDefaultRealloc (block, size, alignment);
            // A successful realloc from null adds a block (+1 - 0). Resizing an existing block
            // keeps the count (+1 - 1). A failed realloc returns null and leaves the count
            // unchanged (0 - 0), since the old block is still held.
            live += (p != nullptr) - (block != nullptr && p != nullptr);
            return p;
        }
        static void free (void* block)
        {
            // Freeing null neither counts nor changes live.
            live -= block != nullptr;
            vynfDefaultFree (block);
        }
    };

    // Resets every counter, then swaps in FailingHooks; the destructor restores the saved hooks.
    // Each case therefore counts allocations from 0 again.
    struct ScopedFailingHooks
    {
        ScopedFailingHooks (long failAt, int failAbove)
        {
            FailingHooks::allocations = 0;
            FailingHooks::failAt = failAt;
            FailingHooks::failAbove = failAbove;
            FailingHooks::live = 0;
            FailingHooks::largest = 0;
            FailingHooks::created = false;
            saved = vynfMemoryHooks;
            vynfMemoryHooks = { &FailingHooks::alloc, &FailingHooks::realloc, &FailingHooks::free };
        }
        ~ScopedFailingHooks() { vynfMemoryHooks = saved; }
        VynfMemoryHooks saved;
    };

    // Running out of memory in a step is that step's failure, with the
    // memory code of the step's own interface: 1 for the bar analyser's,
    // 1000001 for the beat tracker's.
    bool isOneMemoryFailureText (const juce::String& text)
    {
        // The text must equal exactly one entry, so two concatenated failure texts do not match.
        static const juce::StringArray texts {
            "QuentorIf::CreateInstance() failed with error code 1. ",
            "CPulsor_If::CreateInstance() failed with error code 1000001. ",
            "QuentorIf::PreProcess() failed with error code 1. ",
            "CPulsor_If::PreProcess() failed with error code 1000001. ",
            "QuentorIf::FinishPreAnalysis() failed with error code 1. ",
            "CPulsor_If::FinishPreAnalysis() failed with error code 1000001. ",
            "CPulsorResultIf::CreateInstance() failed with error code 1000001. ",
            "CPulsor_If::TrackBeats() failed with error code 1000001. ",
            "CPulsor_If::GetResult() failed with error code 1000001. ",
            "QuentorIf::Process() failed with error code 1. ",
            "QuentorResultIf::CreateInstance() failed with error code 1. ",
            "QuentorIf::GetResult() failed with error code 1. ",
        };
        return texts.contains (text);
    }
}

// Counts the allocations of a full run, then fails each chosen one in turn, and finally every
// allocation above a size. Each run must end with at most one memory text and no blocks left
// behind.
TEST (AnalysisBridge, RunningOutOfMemoryAnywhereIsReportedAndLeavesNothingBehind)
{
    // The same mono piece at 22050 Hz is used for every run, so allocation numbers can be compared
    // between runs.
    auto audio = analysistest::renderPiece ("AB", 22050.0, 1);

    long total = 0;
    int largest = 0;
    {
        ScopedFailingHooks count (-1, -1);
        CvynHarloQuentorSource bridge;
        analyse (bridge, audio, 22050.0, [] { FailingHooks::created = true; });
        ASSERT_EQ (bridge.GetErrorMessage(), juce::String());
        // A second release after the one in analyse. It must not free anything twice, which live
        // == 0 would show.
        bridge.releaseResources();
        total = FailingHooks::allocations;
        largest = FailingHooks::largest;
        EXPECT_EQ (FailingHooks::live, 0);
    }
    ASSERT_GT (total, 0);
    std::cout << "[ analysis ] " << total << " allocations, the largest " << largest << " bytes" << std::endl;

    // Every allocation of the first hundred (the creations, the first
    // blocks), then a spread over the rest.
    std::vector<long> failures;
    // With total = 1000: allocations 0 to 99, then step 1000 / 60 = 16 gives 100, 116, ..., 996,
    // and finally 999.
    for (long k = 0; k < std::min (total, 100L); ++k)
        failures.push_back (k);
    for (long k = 100; k < total; k += juce::jmax (1L, total / 60))
        failures.push_back (k);
    // The last allocation is always tried. With total <= 100 it repeats one already in the list.
    failures.push_back (total - 1);

    juce::StringArray seen;
    for (long k : failures)
    {
        SCOPED_TRACE ("allocation " + std::to_string (k) + " of " + std::to_string (total) + " fails");
        // Fresh hooks per case, so k is counted from zero as in the counting run.
        ScopedFailingHooks failing (k, -1);
        {
            CvynHarloQuentorSource bridge;
            analyse (bridge, audio, 22050.0);
            const auto text = bridge.GetErrorMessage();
            // A failure the analyser absorbs by design (a creation reporting
            // its own code) also counts as one text.
            EXPECT_TRUE (text.isEmpty() || isOneMemoryFailureText (text)) << text;
            seen.addIfNotAlreadyThere (text);
            bridge.releaseResources();
        }
        // Checked after the bridge's destructor, so a failure at any step must still free every
        // block the analysers took.
        EXPECT_EQ (FailingHooks::live, 0) << "blocks left behind";
    }

    std::cout << "[ analysis ] failures seen: " << seen.joinIntoString ("| ") << std::endl;

    // The largest blocks after the creations: fail them.
    for (int above : { largest - 1, largest / 2 })
    {
        SCOPED_TRACE ("every allocation above " + std::to_string (above) + " bytes fails");
        // With failAbove = largest - 1, at least the largest block of the counting run fails;
        // largest / 2 fails more of them. created is set again after prepare, so the creations
        // succeed.
        ScopedFailingHooks failing (-1, above);
        {
            CvynHarloQuentorSource bridge;
            analyse (bridge, audio, 22050.0, [] { FailingHooks::created = true; });
            // Failing these blocks must produce exactly one memory failure text and no jump list.
            EXPECT_TRUE (isOneMemoryFailureText (bridge.GetErrorMessage())) << bridge.GetErrorMessage();
            EXPECT_TRUE (bridge.GetJumpTimes().isEmpty());
            EXPECT_EQ (bridge.GetBarAnalyser(), nullptr) << bridge.GetErrorMessage();
        }
        EXPECT_EQ (FailingHooks::live, 0);
    }
}

//==============================================================================
// The jump lists as a pure function of the beats, the bar phase and the
// analyser's answers.
TEST (JumpListBuilder, PointsLieOnEverySecondBeatOfThePhasesParity)
{
    // Points lie on the beats b with b % 2 == phase % 2 and b + 1 < numBeats. With 17 beats and
    // phase 3, that is 1, 3, ..., 15. A single beat gives none.
    struct Case { int numBeats; int phase; std::vector<int> beats; const char* why; };
    const Case cases[] = {
        { 17, 3, { 1, 3, 5, 7, 9, 11, 13, 15 }, "17 beats, phase 3: 8 points from beat 1" },
        { 18, 0, { 0, 2, 4, 6, 8, 10, 12, 14, 16 }, "18 beats, phase 0: 9 points from beat 0" },
        { 1, 0, {}, "one beat makes no point" },
        { 0, 0, {}, "no beat" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        juce::Array<float> times;
        juce::Array<int> targets;
        // Beat b lies at 0.25 * b seconds, and the target function always answers -1, meaning no
        // target.
        CvynHarloQuentorSource::BuildJumpLists (c.numBeats, c.phase,
                                                [] (int beat) { return 0.25f * (float) beat; },
                                                [] (float) { return -1.0f; },
                                                CvynHarloQuentorSource::TargetMapping::ontoJumpList, times, targets);
        ASSERT_EQ (times.size(), (int) c.beats.size());
        for (size_t i = 0; i < c.beats.size(); ++i)
        {
            EXPECT_EQ (times[(int) i], 0.25f * (float) c.beats[i]);
            EXPECT_EQ (targets[(int) i], -1) << "no target stays -1";
        }
    }
}

namespace
{
    constexpr int kDims = 28;
    constexpr int kEntriesPerBar = 8;
    // 64 entries of 0.25 s each: a section lasts 16 s.
    constexpr int kEntriesPerSection = 8 * kEntriesPerBar;

    // Crafted frames, one per beat entry 0.25 s apart, of sections "ABCABC"
    // whose bars start `shift` entries late, so that the analyser finds the
    // bar phase `shift`; the first `shift` entries belong to the last bar of
    // an A before the piece.
    struct CraftedPiece
    {
        std::vector<unsigned char> block;
        std::vector<float> times;
    };

    // Writes v most significant byte first: 0x01020304 becomes 01 02 03 04.
    void putWord (std::vector<unsigned char>& out, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back ((unsigned char) (v >> s));
    }

    CraftedPiece craft (int shift)
    {
        // The fixed seed makes every crafted piece the same from run to run.
        std::mt19937 rng (21);
        std::normal_distribution<float> normal (0.0f, 1.0f);
        float base[3][kDims];
        for (auto& v : base)
            for (float& x : v)
                x = normal (rng);
        float pattern[kEntriesPerBar][kDims];
        for (auto& v : pattern)
            for (float& x : v)
                x = 0.1f * normal (rng);

        const std::string layout = "ABCABC";
        // Shift entries, six sections of 64 entries and 32 tail entries: shift 2 gives 418. Tail
        // entries have j / 64 = 6, which jmin clamps to 5, so they continue the last C.
        const int entries = shift + kEntriesPerSection * (int) layout.size() + 4 * kEntriesPerBar;
        CraftedPiece piece;
        putWord (piece.block, kQuentorPreAnalysisTag);
        putWord (piece.block, (uint32_t) kQuentorPreAnalysisVersion);
        putWord (piece.block, (uint32_t) entries);
        for (int i = 0; i < entries; ++i)
        {
            const int j = i - shift;
            // Works for negative j as well: j = -1 gives ((-1 % 8) + 8) % 8 = 7, so the shift
            // entries are the last of a bar.
            const int inBar = ((j % kEntriesPerBar) + kEntriesPerBar) % kEntriesPerBar;
            // Entries before the piece (j < 0) belong to section A.
            const int section = j < 0 ? 0 : layout[(size_t) juce::jmin (j / kEntriesPerSection, (int) layout.size() - 1)] - 'A';
            for (int d = 0; d < kDims; ++d)
            {
                const float value = base[section][d] + pattern[inBar][d];
                uint32_t bits;
                std::memcpy (&bits, &value, 4);
                putWord (piece.block, bits);
            }
            // Entry i lies at 0.5 + 0.25 * i seconds, the same time that goes into the block and
            // into times.
            const float time = 0.5f + 0.25f * (float) i;
            uint32_t bits;
            std::memcpy (&bits, &time, 4);
            putWord (piece.block, bits);
            piece.times.push_back (time);
        }
        return piece;
    }

    // Owns what the test creates and destroys both through DestroyInstance, which takes the
    // pointer's address, even when an ASSERT returns early.
    struct Processed
    {
        QuentorIf* analyser = nullptr;
        CPulsorResultIf* beats = nullptr;
        ~Processed()
        {
            QuentorIf::DestroyInstance (&analyser);
            CPulsorResultIf::DestroyInstance (&beats);
        }
    };

    // How many jump points, among those that are the analyser's positions,
    // do not name the jump time of the position the analyser chose for them.
    int misdirectedPoints (const Processed& p, const std::vector<float>& times, CvynHarloQuentorSource::TargetMapping mapping)
    {
        // The cast reaches GetJumpTargets, which only the vynquentor::Quentor class offers. The
        // dereference assumes the instance is one.
        const auto& impl = *dynamic_cast<const vynquentor::Quentor*> (p.analyser);
        const int phase = p.analyser->GetPhase();
        juce::Array<float> jumpTimes;
        juce::Array<int> jumpTargets;
        auto* analyser = p.analyser;
        CvynHarloQuentorSource::BuildJumpLists ((int) times.size(), phase,
                                                [&times] (int beat) { return times[(size_t) beat]; },
                                                [analyser] (float t) { return analyser->GetJumpTargetIndex (t); },
                                                mapping, jumpTimes, jumpTargets);
        const auto& chosen = impl.GetJumpTargets();
        int wrong = 0;
        for (int k = 0; k < chosen.length; ++k)
        {
            // With phase 3, point 0 is beat 1, so position k's beat 3 + 2k is point 1 + k. With
            // phase 2, point 0 is beat 0, so beat 2 + 2k is point 1 + k as well.
            const int point = k + phase / 2;    // the point on position k's beat
            EXPECT_EQ (jumpTimes[point], times[(size_t) (phase + 2 * k)]);
            // rows[0][k] is the index of the position chosen for position k, and its beat is phase
            // + 2 * that index.
            const float wanted = times[(size_t) (phase + 2 * chosen.rows[0][k])];
            const int stored = jumpTargets[point];
            // Counts a target as wrong when it is out of range or names a point whose time differs
            // from the chosen position's.
            if (stored < 0 || stored >= jumpTimes.size() || jumpTimes[stored] != wanted)
                ++wrong;
        }
        return wrong;
    }
}

TEST (JumpListBuilder, EveryStoredTargetNamesTheJumpTimeOfThePositionTheAnalyserChose)
{
    for (int shift : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("bar phase " + std::to_string (shift));
        const CraftedPiece piece = craft (shift);
        Processed p;
        ASSERT_EQ (QuentorIf::CreateInstance (&p.analyser, 44100.0f, 2), 0);
        std::vector<int> words ((piece.block.size() + 3) / 4);
        std::memcpy (words.data(), piece.block.data(), piece.block.size());
        // The length is passed in bytes, and the block's byte order is kept as putWord wrote it.
        ASSERT_EQ (p.analyser->SetPreAnalysisData (words.data(), (int) piece.block.size()), 0);
        ASSERT_TRUE (CPulsorResultIf::CreateInstance (&p.beats));
        p.beats->SetTempo (120.0f);
        p.beats->SetBeatsPerBar (kEntriesPerBar);
        p.beats->AllocBeats ((int) piece.times.size());
        for (size_t i = 0; i < piece.times.size(); ++i)
            p.beats->SetBeat ((int) i, piece.times[i], 120.0f, 1.0f);
        ASSERT_EQ (p.analyser->Process (p.beats), 0);
        // The crafted bars start shift entries late, so the analyser's phase must equal shift
        // before the mappings are compared.
        ASSERT_EQ (p.analyser->GetPhase(), shift);

        EXPECT_EQ (misdirectedPoints (p, piece.times, CvynHarloQuentorSource::TargetMapping::ontoJumpList), 0);
        // The analyser's answer taken as it is names the target of the next
        // position, and from phase 2 on also counts from the wrong point.
        EXPECT_GT (misdirectedPoints (p, piece.times, CvynHarloQuentorSource::TargetMapping::asAnalyserGives), 0);
    }
}
