#pragma once

// A value holding a bool. Never clamped.

#include "controllable/lib/ConvertingParameterValue.h"

namespace vynControllableLib
{

class BoolParameterValue : public ConvertingParameterValue<bool>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BoolParameterValue>;

    BoolParameterValue(Parameter* owner, int role);

    void updateChoiceIndex() override;
    int constrain(const bool& in, bool& out) const override;
};

} // namespace vynControllableLib
