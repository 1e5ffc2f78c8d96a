#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's tests need a message manager; this checks that the shared
// JUCE library links and starts one headless.
TEST(JuceStatic, StartsAMessageManagerHeadless)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EXPECT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}
