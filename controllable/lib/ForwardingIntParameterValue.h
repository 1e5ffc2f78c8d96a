#pragma once

// A value of an int that mirrors its target, a value of another parameter
// of any kind: reading pulls the target's user value, writing clamps to the
// owner's limits, maps through the owner's modifier and pushes to the target.

#include "controllable/lib/IntParameterValue.h"
#include "controllable/lib/ForwardingParameterValue.h"

namespace vynControllableLib
{

class ForwardingIntParameterValue : public ForwardingParameterValue<IntParameterValue, int>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ForwardingIntParameterValue>;

    // owner: the parameter that holds this value; target: counted, never null.
    ForwardingIntParameterValue(Parameter* owner, ParameterValue* target);
};

} // namespace vynControllableLib
