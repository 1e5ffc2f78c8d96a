/*
 * Matches a bool value to its owner's choices and maps it through the value's modifier.
 */
#include "controllable/lib/BoolParameterValue.h"

namespace vynControllableLib
{

BoolParameterValue::BoolParameterValue(Parameter* valueOwner, int valueRole)
    : ConvertingParameterValue<bool>(valueOwner, valueRole)
{
}

void BoolParameterValue::updateChoiceIndex()
{
    // The first defined choice equal to this value gives the index.
    searchChoiceIndex([](bool choice, bool own) { return choice == own; });
}

int BoolParameterValue::constrain(const bool& in, bool& out) const
{
    // No clamping: the result is the modifier's code, or 0 with the value unchanged when there is
    // no modifier.
    return mapToRaw(in, out);
}

} // namespace vynControllableLib
