#pragma once

// The events of a chain in event order, and the search for the next one that
// falls due inside the block being rendered. The search starts where the
// previous one ended, so in-order playback looks at few events.

#include "controllable/audio/AudioEvent.h"
#include "controllable/audio/AudioEventTimeline.h"

#include <atomic>
#include <cstdint>

namespace vynControllableAudio
{

class AudioEventQueue : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioEventQueue>;

    // timeline may be null: the queue then makes its own SampleEventTimeline.
    explicit AudioEventQueue(AudioEventTimeline* timeline);
    ~AudioEventQueue() override;

    // The next event that is due and wants to fire, with its distance from
    // now in *offset (-1 with no event). An event handed out at offset 0 is
    // not handed out again until the timeline moves; previous, the event the
    // caller has just fired, counts as handed out at offset 0 once the clock
    // has reached its time, so that it fires only once.
    AudioEvent::Ptr getNextDueEvent(int* offset, AudioEvent* previous);
    // Restores event order and restarts the search at the first event.
    void sortEvents();
    // Inserts an event in event order. Nothing in the application adds
    // events; tests and future clients do.
    void addEvent(AudioEvent* event);

    AudioEventTimeline* getTimeline() const noexcept { return timeline.get(); }
    int getNextIndex() const noexcept { return nextIndex.load(); }

private:
    AudioEventOrder order;
    juce::CriticalSection lock;
    AudioEventTimeline::Ptr timeline;
    std::atomic<int> nextIndex{-1};
    std::uint64_t seenChangeCount = 0;
    juce::Array<AudioEvent*> firedAtZero; // not counted; guarded by lock
    juce::ReferenceCountedArray<AudioEvent> events;

    JUCE_DECLARE_NON_COPYABLE(AudioEventQueue)
};

} // namespace vynControllableAudio
