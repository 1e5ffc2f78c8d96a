#pragma once

// A value holding a juce::String. Texts are clamped in every role, limits
// included, by case-sensitive character order. Not for sharing across
// threads.

#include "controllable/lib/ConvertingParameterValue.h"

namespace vynControllableLib
{

class StringParameterValue : public ConvertingParameterValue<juce::String>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StringParameterValue>;

    StringParameterValue(Parameter* owner, int role);

    void updateChoiceIndex() override;
    int constrain(const juce::String& in, juce::String& out) const override;
};

} // namespace vynControllableLib
