/*
 * Int values of a parameter: a choice matches only on exact equality, and a store passes the user
 * value through clampToOwnerLimits, except for the minimum and maximum roles, before mapping it to
 * raw.
 */
#include "controllable/lib/IntParameterValue.h"

namespace vynControllableLib
{

IntParameterValue::IntParameterValue(Parameter* valueOwner, int valueRole)
    : ConvertingParameterValue<int>(valueOwner, valueRole)
{
}

void IntParameterValue::updateChoiceIndex()
{
    searchChoiceIndex([](int choice, int own) { return choice == own; });
}

int IntParameterValue::constrain(const int& in, int& out) const
{
    int user = in;
    if (role != vynControllableAPI::roleMinimum && role != vynControllableAPI::roleMaximum)
        clampToOwnerLimits(user);
    return mapToRaw(user, out);
}

} // namespace vynControllableLib
