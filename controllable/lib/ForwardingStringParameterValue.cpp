/*
 * Binds the shared forwarding template to the plain text value kind.
 */
#include "controllable/lib/ForwardingStringParameterValue.h"

namespace vynControllableLib
{

ForwardingStringParameterValue::ForwardingStringParameterValue(Parameter* owner, ParameterValue* target)
    : ForwardingParameterValue<StringParameterValue, juce::String>(owner, target)
{
}

} // namespace vynControllableLib
