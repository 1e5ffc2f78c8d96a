// Where a click on the waveform lands: the jump happens at the next jump
// point, so the bar analyser must be asked about the bar at that point, not
// about the bar after the playhead, which can lie one position earlier.

#include "app/CvynHarloQuentorSource.h"
#include "app/JumpNavigation.h"

#include <gtest/gtest.h>

#include "AnalysisTestAudio.h"

namespace
{
    constexpr int kBlock = 512;

    void analyse (CvynHarloQuentorSource& bridge, juce::AudioBuffer<float>& audio, double sampleRate)
    {
        bridge.SetNumChannels (audio.getNumChannels());
        bridge.prepareToPlay (kBlock, sampleRate);

        for (int start = 0; start < audio.getNumSamples(); start += kBlock)
            bridge.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, start,
                                                                    juce::jmin (kBlock, audio.getNumSamples() - start)));

        bridge.releaseResources();
    }
}

TEST (ClickTarget, TheDestinationMatchesTheBarWhereTheJumpHappens)
{
    // A B A B, each section repeated sample for sample: the place in the
    // second A most like a place in the first lies exactly one A and one B
    // (two sections) later.
    const double rate = 44100.0;
    auto audio = analysistest::renderPiece ("ABAB", rate, 1);
    const double section = 60.0 / analysistest::kBpm * analysistest::kBeatsPerBar * analysistest::kBarsPerSection;
    CvynHarloQuentorSource bridge;
    analyse (bridge, audio, rate);
    ASSERT_TRUE (bridge.GetErrorMessage().isEmpty()) << bridge.GetErrorMessage();

    const auto times = bridge.GetJumpTimes();
    const auto targets = bridge.GetJumpTargets();
    ASSERT_GT (times.size(), 20);

    const double clicked = 2.5 * section;    // the middle of the second A
    int cases = 0, atTheJumpPoint = 0, atThePlayhead = 0;

    // The playhead 50 ms before a jump point: that point is too close, so the
    // jump happens at the next one, while the analyser's "first position
    // after the playhead" is the close one.
    for (int j = 0; j + 1 < times.size() && times[j + 1] < section - 2.0; ++j)
    {
        if (times[j] < 2.0)
            continue;

        const double position = times[j] - 0.05;
        const int index = JumpNavigation::nextJumpIndex (times, targets.size(), position);
        ASSERT_EQ (index, j + 1);
        const double from = times[index];
        const double samePlace = from + 2.0 * section;

        const double askedAtPlayhead = bridge.GetJumpTarget ((float) position, (float) clicked);
        const double askedAtJumpPoint = bridge.GetJumpTarget ((float) JumpNavigation::clickQueryTime (from),
                                                              (float) clicked);
        ++cases;
        atTheJumpPoint += std::abs (askedAtJumpPoint - samePlace) < 0.1 ? 1 : 0;
        atThePlayhead += std::abs (askedAtPlayhead - samePlace) < 0.1 ? 1 : 0;
    }

    ASSERT_GT (cases, 5);
    EXPECT_GE (atTheJumpPoint, cases * 9 / 10) << "asked just below the jump point, the destination continues the music";
    EXPECT_LE (atThePlayhead, cases / 10) << "asked at the playhead, the destination is a position behind";
}
