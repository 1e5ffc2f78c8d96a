#pragma once

// Test support for the framework: the process's main thread becomes the JUCE
// message thread before the first test runs (parameters' listener lists and
// the update timers need a MessageManager), and pumpUntil runs its dispatch
// loop until a condition holds.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace kestrinTest
{

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

inline ::testing::Environment* const juceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

// Runs the message loop in 5 ms slices until pred() holds or timeoutMs has
// passed; returns pred()'s last answer.
template <typename Predicate>
bool pumpUntil(Predicate pred, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!pred())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return pred();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Lets the message loop run for about ms milliseconds.
inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

} // namespace kestrinTest
