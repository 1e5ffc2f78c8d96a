/*
 * Points the shortcut at a Float value's stored double, walking the value chain by the three Float
 * kinds passed to followChain.
 */
#include "controllable/lib/FloatShortcutValue.h"

#include "controllable/lib/DynamicParameterValues.h"
#include "controllable/lib/ForwardingFloatParameterValue.h"

namespace vynControllableLib
{

void FloatShortcutValue::setTarget(ParameterValue* value)
{
    followChain<ForwardingFloatParameterValue, DynamicFloatParameterValue, FloatParameterValue>(value);
}

} // namespace vynControllableLib
