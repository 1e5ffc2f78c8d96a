#pragma once

// The 20 ms message-thread timer that drains one parameter type's update queue.

#include <juce_events/juce_events.h>

namespace vynControllableLib
{

class ParameterTypeImpl;

class AsyncUpdateTimer : public juce::Timer
{
public:
    static constexpr int kDefaultIntervalMs = 20;

    // owner is not counted: the type owns its timer.
    explicit AsyncUpdateTimer(ParameterTypeImpl* owner, int intervalMs = kDefaultIntervalMs);
    ~AsyncUpdateTimer() override;

    void timerCallback() override;

    int getIntervalMs() const noexcept { return intervalMs; }

private:
    ParameterTypeImpl* owner;
    int intervalMs;

    JUCE_DECLARE_NON_COPYABLE(AsyncUpdateTimer)
};

} // namespace vynControllableLib
