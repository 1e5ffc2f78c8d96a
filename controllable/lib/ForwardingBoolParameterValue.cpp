/*
 * Binds the shared forwarding template to the plain bool value kind.
 */
#include "controllable/lib/ForwardingBoolParameterValue.h"

namespace vynControllableLib
{

ForwardingBoolParameterValue::ForwardingBoolParameterValue(Parameter* owner, ParameterValue* target)
    : ForwardingParameterValue<BoolParameterValue, bool>(owner, target)
{
}

} // namespace vynControllableLib
