/*
 * Follows the forwarding chain of a bool value down to the Dynamic or plain Bool value that holds
 * the stored bool.
 */
#include "controllable/lib/BoolShortcutValue.h"

#include "controllable/lib/DynamicParameterValues.h"
#include "controllable/lib/ForwardingBoolParameterValue.h"

namespace vynControllableLib
{

void BoolShortcutValue::setTarget(ParameterValue* value)
{
    followChain<ForwardingBoolParameterValue, DynamicBoolParameterValue, BoolParameterValue>(value);
}

} // namespace vynControllableLib
