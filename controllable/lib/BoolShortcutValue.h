#pragma once

// A shortcut to the stored bool of a Bool parameter's value, through any
// chain of Bool forwarding values.

#include "controllable/lib/GenericShortcutValue.h"

namespace vynControllableLib
{

class BoolShortcutValue : public GenericShortcutValue<bool>
{
public:
    void setTarget(ParameterValue* value) override;
};

} // namespace vynControllableLib
