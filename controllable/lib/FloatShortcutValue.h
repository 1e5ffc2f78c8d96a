#pragma once

// A shortcut to the stored double of a Float parameter's value, through any
// chain of Float forwarding values.

#include "controllable/lib/GenericShortcutValue.h"

namespace vynControllableLib
{

class FloatShortcutValue : public GenericShortcutValue<double>
{
public:
    void setTarget(ParameterValue* value) override;
};

} // namespace vynControllableLib
