#pragma once

#include <juce_core/juce_core.h>

/*
    The arithmetic of Jump and the cue buttons, apart from the transport, the
    view and the chain they act on, so that every rule can be checked on plain
    lists. Times are seconds; the lists hold float times as the analysis gives
    them, and every comparison widens them to double.

    Jump points lie on every second beat (jumpTimes, ascending); each has the
    index of its jump target in the same list (jumpTargets). Segment starts
    come from the bar result, in order.
*/
namespace JumpNavigation
{
    // How far ahead of the playhead a jump point must lie to be used: closer
    // ones could pass before the audio thread sees the request.
    constexpr double kJumpLeadSeconds = 0.1;

    // Within this long after a segment start, cue back goes one segment further.
    constexpr double kCueBackGraceSeconds = 1.0;

    // The first index i < numJumpPoints whose jump time is strictly later than
    // positionSeconds + kJumpLeadSeconds; -1 when there is none. numJumpPoints
    // is the target list's length; a time missing from jumpTimes reads as 0.
    int nextJumpIndex (const juce::Array<float>& jumpTimes, int numJumpPoints, double positionSeconds);

    // The time of the jump point that a stored target index names; 0 for an
    // index outside the list.
    double jumpTargetTime (const juce::Array<float>& jumpTimes, int targetIndex);

    // The time just below a jump point. The bar analyser matches the first
    // position after the time it is given, so asking with this time makes it
    // match the position where the jump happens rather than the one before.
    double clickQueryTime (double jumpPointSeconds);

    // The segment index cue back goes to from positionSeconds, given the
    // segment starts in order: the segment that is playing, or the one before
    // it within kCueBackGraceSeconds after its start. Negative before the
    // first start (which means 0 s).
    int cueBackIndex (const juce::Array<float>& segmentStarts, double positionSeconds);

    // The index of the first segment start strictly later than positionSeconds;
    // the segment count when there is none (which means 0 s).
    int cueForwardIndex (const juce::Array<float>& segmentStarts, double positionSeconds);

    // segmentStarts[index], or 0 s for an index outside the list.
    double segmentStartTime (const juce::Array<float>& segmentStarts, int index);
}
