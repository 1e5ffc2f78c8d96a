/*
 * Builds each param-def handle's views from one definition pointer: the base handles keep the
 * pointer, each wrapper views the object that one getter returns, and the number handles also take
 * the raw pointer to the stored value. A null definition gives every wrapper null to view.
 */
#include "controllable/handle/ParameterHandles.h"

namespace vynControllableHandle
{

namespace
{
// Calls the getter through its member pointer, so one helper serves the default, value, limits and
// choices; with no definition it gives null of the getter's return type.
template <typename Getter>
auto viewOf(vynControllableAPI::ParameterDef* def, Getter getter) -> decltype((def->*getter)())
{
    return def != nullptr ? (def->*getter)() : nullptr;
}
} // namespace

using vynControllableAPI::Parameter;

FloatParamDefHandle::FloatParamDefHandle(vynControllableAPI::ParameterDef* definition)
    : AbstractParamDefHandle(definition),
      FloatParameterHandle(definition),
      defaultValue(viewOf(definition, &Parameter::getDefaultValue), true),
      value(viewOf(definition, &Parameter::getValue), false),
      maxValue(viewOf(definition, &Parameter::getMaxValue), false),
      minValue(viewOf(definition, &Parameter::getMinValue), false),
      choices(viewOf(definition, &Parameter::getChoices)),
      raw(definition)
{
}

// No raw pointer here: only the number handles keep one.
StringParamDefHandle::StringParamDefHandle(vynControllableAPI::ParameterDef* definition)
    : AbstractParamDefHandle(definition),
      StringParameterHandle(definition),
      defaultValue(viewOf(definition, &Parameter::getDefaultValue), true),
      value(viewOf(definition, &Parameter::getValue), false),
      maxValue(viewOf(definition, &Parameter::getMaxValue), false),
      minValue(viewOf(definition, &Parameter::getMinValue), false),
      choices(viewOf(definition, &Parameter::getChoices))
{
}

IntParamDefHandle::IntParamDefHandle(vynControllableAPI::ParameterDef* definition)
    : AbstractParamDefHandle(definition),
      IntParameterHandle(definition),
      defaultValue(viewOf(definition, &Parameter::getDefaultValue), true),
      value(viewOf(definition, &Parameter::getValue), false),
      maxValue(viewOf(definition, &Parameter::getMaxValue), false),
      minValue(viewOf(definition, &Parameter::getMinValue), false),
      choices(viewOf(definition, &Parameter::getChoices)),
      raw(definition)
{
}

} // namespace vynControllableHandle
