/*
 * Picks out, under one lock, the next event that falls due in the block being rendered. It keeps a
 * record of the events already handed out at offset 0, and drops that record whenever the
 * timeline's change count moves. sortEvents and addEvent set the search index to -1, so the next
 * search starts from the first event.
 */
#include "controllable/audio/AudioEventQueue.h"

namespace vynControllableAudio
{

// The counted timeline pointer keeps a queue-made clock alive. The back-pointer lets the timeline
// ask this queue to sort again when time moves back.
AudioEventQueue::AudioEventQueue(AudioEventTimeline* clock)
    : timeline(clock != nullptr ? clock : new SampleEventTimeline())
{
    timeline->queue = this;
}

AudioEventQueue::~AudioEventQueue()
{
    // The back-pointer is cleared only while it still names this queue.
    if (timeline->queue == this)
        timeline->queue = nullptr;
}

AudioEvent::Ptr AudioEventQueue::getNextDueEvent(int* offset, AudioEvent* previous)
{
    const juce::ScopedLock guard(lock);

    const int n = events.size();
    if (n == 0)
    {
        *offset = -1;
        return nullptr;
    }

    // A new count means the clock has changed since the last search, so events recorded at offset
    // 0 no longer stand at now.
    const std::uint64_t changeCount = timeline->getChangeCount()->load();
    if (changeCount != seenChangeCount)
    {
        firedAtZero.clearQuick();
        seenChangeCount = changeCount;
    }

    // An event fired after rendering up to it now sits at offset 0; without
    // this it would be handed out a second time for the same time.
    if (previous != nullptr && timeline->isDue(previous->time) && timeline->offsetInBlock(previous->time) == 0)
        firedAtZero.addIfNotAlreadyThere(previous);

    // The search starts at the last index handed out, or at 0 when the index is -1. Because i runs
    // up to n and i % n wraps, event 0 is looked at once more at the end.
    for (int i = juce::jmax(0, nextIndex.load()); i < n + 1; ++i)
    {
        auto* event = events.getObjectPointerUnchecked(i % n);
        const double t = event->time;

        int due = -1;
        if (!timeline->isDue(t))
            continue;
        due = timeline->offsetInBlock(t);
        // An event at t = 100 with now() = 100 is handed out once, then passed over until the time
        // changes.
        if (due == 0 && firedAtZero.contains(event))
            continue;

        if (event->shouldFire())
        {
            nextIndex.exchange(i % n);
            if (due == 0)
                firedAtZero.addIfNotAlreadyThere(event);
            *offset = due;
            return event;
        }
    }

    *offset = -1;
    return nullptr;
}

void AudioEventQueue::sortEvents()
{
    const juce::ScopedLock guard(lock);
    events.sort(order, true);
    nextIndex.exchange(-1);
}

void AudioEventQueue::addEvent(AudioEvent* event)
{
    if (event == nullptr)
        return;
    const juce::ScopedLock guard(lock);
    events.addSorted(order, event);
    nextIndex.exchange(-1);
}

} // namespace vynControllableAudio
