#pragma once

// A controllable clock that a chain drives: its parameter "currentTime"
// holds the time, the chain advances it by every sub-block it renders, and a
// change that moves it back makes the attached queue sort its events again.
// SampleEventTimeline counts in samples.

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParameterHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/FloatShortcutValue.h"

#include <atomic>
#include <cstdint>

namespace vynControllableAudio
{

class AudioEventQueue;

class AudioEventTimeline : public vynControllableLib::BasicControllable,
                           public vynControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioEventTimeline>;

    AudioEventTimeline();
    ~AudioEventTimeline() override;

    // The stored "currentTime" (any thread, no lock).
    virtual double now();
    // Stores t directly; notifies "currentTime" only when it changed.
    virtual void setTime(const double& t);
    virtual vynControllableAPI::Parameter::Ptr getTimeParameter();
    // Grows by one on every change of "currentTime"; read from any thread.
    virtual const std::atomic<std::uint64_t>* getChangeCount();

    virtual double getTimeStep() = 0;
    // Samples from now until t.
    virtual int offsetInBlock(const double& t) = 0;
    virtual void advance(const int& numSamples) = 0;
    // True while t is not before now.
    virtual bool isDue(const double& t) = 0;

    void parameterChanged(vynControllableAPI::Parameter::Ptr parameter) override;

    // Not counted: the queue counts this timeline. Set by the queue.
    AudioEventQueue* queue = nullptr;

private:
    std::atomic<std::uint64_t> changeCount{0};
    double lastTime = 0.0;
    vynControllableHandle::FloatParamDefHandle currentTime;
    vynControllableLib::FloatShortcutValue shortcut;

    JUCE_DECLARE_NON_COPYABLE(AudioEventTimeline)
};

class SampleEventTimeline : public AudioEventTimeline
{
public:
    double getTimeStep() override { return 1.0; }
    int offsetInBlock(const double& t) override;
    void advance(const int& numSamples) override;
    bool isDue(const double& t) override;
};

} // namespace vynControllableAudio
