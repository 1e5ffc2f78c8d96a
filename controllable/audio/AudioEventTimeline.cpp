/*
 * Keeps a clock's time in a float parameter whose stored value is read and written without a lock.
 * The timeline listens to its own parameter immediately, counts every change, and has the attached
 * queue sort again when time moves back. SampleEventTimeline measures offsets in whole samples.
 */
#include "controllable/audio/AudioEventTimeline.h"

#include "controllable/audio/AudioEventQueue.h"
#include "controllable/lib/ParameterTypes.h"
#include "controllable/lib/RelaxedAccess.h"

#include <limits>

namespace vynControllableAudio
{

AudioEventTimeline::AudioEventTimeline()
    : currentTime(vynControllableLib::floatType->createParameter("currentTime"))
{
    // setTime writes through this shortcut into the parameter's stored value.
    shortcut.retarget(currentTime.def->getValue());
    // Listening immediately means the count grows on the changing thread, before that thread's
    // next search for a due event.
    currentTime.def->addListener(this, true);
    addParameter(currentTime.def, true);
}

AudioEventTimeline::~AudioEventTimeline()
{
    currentTime.def->removeListener(this, true);
}

double AudioEventTimeline::now()
{
    // A null stored value reads as time 0.
    if (auto* stored = currentTime.rawValue())
        return vynControllableLib::relaxedLoad(*stored);
    return 0.0;
}

void AudioEventTimeline::setTime(const double& t)
{
    shortcut.set(t);
}

vynControllableAPI::Parameter::Ptr AudioEventTimeline::getTimeParameter()
{
    return currentTime.def;
}

const std::atomic<std::uint64_t>* AudioEventTimeline::getChangeCount()
{
    return &changeCount;
}

void AudioEventTimeline::parameterChanged(vynControllableAPI::Parameter::Ptr parameter)
{
    if (parameter.get() != currentTime.def)
        return;

    const double previous = lastTime;
    const double time = now();
    // The count grows before any sort, so the queue's offset-0 record is dropped on its next
    // search.
    changeCount.fetch_add(1);
    // Moving back, for example from 512 to 0, brings earlier events due again. Sorting also
    // restarts the queue's search at the first event.
    if (time < previous && queue != nullptr)
        queue->sortEvents();
    lastTime = time;
}

//==============================================================================
int SampleEventTimeline::offsetInBlock(const double& t)
{
    // Far-away events only need to lie beyond any block.
    const double samples = t - now();
    // The result is truncated toward zero: t = 100.7 with now 100 gives offset 0, and t = 1e12
    // with now 0 gives the int maximum.
    return samples >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(samples);
}

void SampleEventTimeline::advance(const int& numSamples)
{
    // Going through setTime means the change is notified and counted.
    setTime(now() + numSamples);
}

bool SampleEventTimeline::isDue(const double& t)
{
    // An event at exactly now is due at offset 0.
    return now() <= t;
}

} // namespace vynControllableAudio
