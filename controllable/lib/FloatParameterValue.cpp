/*
 * Holds the double-valued parameter value logic: matching and snapping to the owner's choices, and
 * clamping to the owner's limits before mapping to raw.
 */
#include "controllable/lib/FloatParameterValue.h"

#include <cmath>
#include <limits>

namespace vynControllableLib
{

namespace
{
constexpr double kChoiceTolerance = 1e-7;
}

FloatParameterValue::FloatParameterValue(Parameter* valueOwner, int valueRole)
    : ConvertingParameterValue<double>(valueOwner, valueRole)
{
}

void FloatParameterValue::updateChoiceIndex()
{
    // Equality within the tolerance: with a choice of 0.5, a value of 0.50000005 is 5e-8 away, so
    // it matches.
    searchChoiceIndex([](double choice, double own) { return std::abs(choice - own) < kChoiceTolerance; });
}

vynControllableAPI::ParameterValue* FloatParameterValue::snapToNearestChoice()
{
    setChoiceIndex(-1);
    const vynControllableAPI::ParameterValueList::Ptr choices = owner != nullptr ? owner->getChoices() : nullptr;
    if (choices == nullptr || choices->size() == 0)
        return this;

    const double own = getDouble();
    double bestDistance = std::numeric_limits<double>::max();
    ParameterValue* best = nullptr;
    for (int i = 0; i < choices->size(); ++i)
    {
        const auto entry = choices->get(i);
        if (entry == nullptr || entry->isUndefined())
            continue;
        // The strict less-than keeps the first of equally close entries: with choices 1.0 and 3.0
        // and a value of 2.0, the choice 1.0 wins.
        if (const double distance = std::abs(entry->getDouble() - own); distance < bestDistance)
        {
            bestDistance = distance;
            best = entry.get();
        }
    }
    return best;
}

int FloatParameterValue::constrain(const double& in, double& out) const
{
    double user = in;
    // The minimum and maximum values are themselves the limits, so they skip clamping against
    // them.
    if (role != vynControllableAPI::roleMinimum && role != vynControllableAPI::roleMaximum)
        clampToOwnerLimits(user);
    return mapToRaw(user, out);
}

} // namespace vynControllableLib
