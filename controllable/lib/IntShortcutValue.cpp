/*
 * Aims an int shortcut: forwarding int values are followed to a plain int value, and a dynamic int
 * value leaves the shortcut empty.
 */
#include "controllable/lib/IntShortcutValue.h"

#include "controllable/lib/DynamicParameterValues.h"
#include "controllable/lib/ForwardingIntParameterValue.h"

namespace vynControllableLib
{

void IntShortcutValue::setTarget(ParameterValue* value)
{
    followChain<ForwardingIntParameterValue, DynamicIntParameterValue, IntParameterValue>(value);
}

} // namespace vynControllableLib
