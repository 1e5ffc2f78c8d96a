#pragma once

// Something that must happen at an exact point of a chain's timeline. The
// chain splits its blocks so that an event fires between the sample before
// its time and the sample at it. Events at equal times fire by decreasing
// priority.

#include <juce_core/juce_core.h>

namespace vynControllableAudio
{

class AudioEvent : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioEvent>;

    AudioEvent() = default;
    JUCE_DECLARE_NON_COPYABLE(AudioEvent)

    // Asked under the queue lock each time the event is due: false passes it over.
    virtual bool shouldFire() = 0;
    // Called on the rendering thread, without the queue lock.
    virtual void fire() = 0;

    int priority = 0;  // larger fires first among equal times
    double time = 0.0; // in the timeline's units (samples for a SampleEventTimeline)
};

// a before b: earlier time, or equal time and larger priority.
struct AudioEventOrder
{
    static bool before(const AudioEvent& a, const AudioEvent& b) noexcept
    {
        return a.time < b.time || (a.time == b.time && a.priority > b.priority);
    }

    // The comparator that juce::ReferenceCountedArray::sort and addSorted expect.
    int compareElements(const AudioEvent* a, const AudioEvent* b) const noexcept
    {
        if (before(*a, *b))
            return -1;
        return before(*b, *a) ? 1 : 0;
    }
};

} // namespace vynControllableAudio
