#pragma once

// A value holding a 32-bit signed int.

#include "controllable/lib/ConvertingParameterValue.h"

namespace vynControllableLib
{

class IntParameterValue : public ConvertingParameterValue<int>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<IntParameterValue>;

    IntParameterValue(Parameter* owner, int role);

    void updateChoiceIndex() override;
    // Limits do not clamp the owner's own minimum and maximum.
    int constrain(const int& in, int& out) const override;
};

} // namespace vynControllableLib
