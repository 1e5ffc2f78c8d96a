#pragma once

// A shortcut to the stored int of a Int parameter's value, through any
// chain of Int forwarding values.

#include "controllable/lib/GenericShortcutValue.h"

namespace vynControllableLib
{

class IntShortcutValue : public GenericShortcutValue<int>
{
public:
    void setTarget(ParameterValue* value) override;
};

} // namespace vynControllableLib
