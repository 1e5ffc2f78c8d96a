#include "app/JumpNavigation.h"

#include <cmath>
#include <limits>

namespace JumpNavigation
{
    namespace
    {
        double timeAt (const juce::Array<float>& times, int index)
        {
            return juce::isPositiveAndBelow (index, times.size()) ? (double) times.getUnchecked (index) : 0.0;
        }
    }

    int nextJumpIndex (const juce::Array<float>& jumpTimes, int numJumpPoints, double positionSeconds)
    {
        const double earliest = positionSeconds + kJumpLeadSeconds;

        for (int i = 0; i < numJumpPoints; ++i)
            if (timeAt (jumpTimes, i) > earliest)
                return i;

        return -1;
    }

    double jumpTargetTime (const juce::Array<float>& jumpTimes, int targetIndex)
    {
        return timeAt (jumpTimes, targetIndex);
    }

    double clickQueryTime (double jumpPointSeconds)
    {
        // The analyser takes float times; the float just below the jump
        // point's own float time is what "just before it" means there.
        return (double) std::nextafter ((float) jumpPointSeconds, -std::numeric_limits<float>::infinity());
    }

    int cueBackIndex (const juce::Array<float>& segmentStarts, double positionSeconds)
    {
        int i = 0;

        while (i < segmentStarts.size() && (double) segmentStarts.getUnchecked (i) < positionSeconds)
            ++i;

        // Before the first start there is no segment i - 1: its start reads as
        // 0 s, and either target is negative anyway.
        const double playingStart = timeAt (segmentStarts, i - 1);
        return positionSeconds - playingStart < kCueBackGraceSeconds ? i - 2 : i - 1;
    }

    int cueForwardIndex (const juce::Array<float>& segmentStarts, double positionSeconds)
    {
        int i = 0;

        while (i < segmentStarts.size() && ! ((double) segmentStarts.getUnchecked (i) > positionSeconds))
            ++i;

        return i;
    }

    double segmentStartTime (const juce::Array<float>& segmentStarts, int index)
    {
        return timeAt (segmentStarts, index);
    }
}
