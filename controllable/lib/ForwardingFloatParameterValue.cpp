/*
 * Binds the shared forwarding template to the plain double value kind.
 */
#include "controllable/lib/ForwardingFloatParameterValue.h"

namespace vynControllableLib
{

ForwardingFloatParameterValue::ForwardingFloatParameterValue(Parameter* owner, ParameterValue* target)
    : ForwardingParameterValue<FloatParameterValue, double>(owner, target)
{
}

} // namespace vynControllableLib
