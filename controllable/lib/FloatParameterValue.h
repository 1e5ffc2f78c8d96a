#pragma once

// A value holding a double. Matches a choice within 1e-7.

#include "controllable/lib/ConvertingParameterValue.h"

namespace vynControllableLib
{

class FloatParameterValue : public ConvertingParameterValue<double>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FloatParameterValue>;

    FloatParameterValue(Parameter* owner, int role);

    void updateChoiceIndex() override;
    // The defined choice closest to this value (the first of equally close
    // ones), this value itself when there are no choices, or null when every
    // choice is undefined. Resets the choice index to -1.
    ParameterValue* snapToNearestChoice() override;
    // Limits do not clamp the owner's own minimum and maximum.
    int constrain(const double& in, double& out) const override;
};

} // namespace vynControllableLib
