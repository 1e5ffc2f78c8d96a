#pragma once

// A value of a bool that mirrors its target, a value of another parameter
// of any kind: reading pulls the target's user value, writing clamps to the
// owner's limits, maps through the owner's modifier and pushes to the target.

#include "controllable/lib/BoolParameterValue.h"
#include "controllable/lib/ForwardingParameterValue.h"

namespace vynControllableLib
{

class ForwardingBoolParameterValue : public ForwardingParameterValue<BoolParameterValue, bool>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ForwardingBoolParameterValue>;

    // owner: the parameter that holds this value; target: counted, never null.
    ForwardingBoolParameterValue(Parameter* owner, ParameterValue* target);
};

} // namespace vynControllableLib
