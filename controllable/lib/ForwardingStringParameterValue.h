#pragma once

// A value of a text that mirrors its target, a value of another parameter
// of any kind: reading pulls the target's user value, writing clamps to the
// owner's limits, maps through the owner's modifier and pushes to the target.

#include "controllable/lib/StringParameterValue.h"
#include "controllable/lib/ForwardingParameterValue.h"

namespace vynControllableLib
{

class ForwardingStringParameterValue : public ForwardingParameterValue<StringParameterValue, juce::String>
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ForwardingStringParameterValue>;

    // owner: the parameter that holds this value; target: counted, never null.
    ForwardingStringParameterValue(Parameter* owner, ParameterValue* target);
};

} // namespace vynControllableLib
