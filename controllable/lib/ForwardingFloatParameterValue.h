#pragma once

// A value of a double that mirrors its target, a value of another parameter
// of any kind: reading pulls the target's user value, writing clamps to the
// owner's limits, maps through the owner's modifier and pushes to the target.

#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/ForwardingParameterValue.h"

namespace vynControllableLib
{

class ForwardingFloatParameterValue : public ForwardingParameterValue<FloatParameterValue, double>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ForwardingFloatParameterValue>;

    // owner: the parameter that holds this value; target: counted, never null.
    ForwardingFloatParameterValue(Parameter* owner, ParameterValue* target);
};

} // namespace vynControllableLib
