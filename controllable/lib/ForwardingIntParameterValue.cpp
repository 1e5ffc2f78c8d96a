/*
 * Binds the shared forwarding template to the plain int value kind.
 */
#include "controllable/lib/ForwardingIntParameterValue.h"

namespace vynControllableLib
{

ForwardingIntParameterValue::ForwardingIntParameterValue(Parameter* owner, ParameterValue* target)
    : ForwardingParameterValue<IntParameterValue, int>(owner, target)
{
}

} // namespace vynControllableLib
