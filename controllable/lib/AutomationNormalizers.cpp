/*
 * Maps a parameter's double value to the host's 0 to 1 float and back, in three ways: linearly
 * over a range with a dead zone around the centre, by index into the parameter's choices, and as a
 * bool clamped to 0 to 1.
 */
#include "controllable/lib/AutomationNormalizers.h"

#include "controllable/api/ParameterValueList.h"
#include "controllable/lib/DefaultValueConverter.h"

#include <cmath>

namespace vynControllableLib
{

namespace
{
// A host is promised a number from 0 to 1; anything else becomes the nearest
// such number, and NaN becomes 0.
float toUnitRange(double normalized)
{
    if (!(normalized > 0.0))
        return 0.0f;
    if (normalized >= 1.0)
        return 1.0f;
    return static_cast<float>(normalized);
}

constexpr double kChoiceTolerance = 1e-5;
} // namespace

float LinearAutomationNormalizer::normalize(const double& value, const double& minimum, double maximum) const
{
    const double range = maximum - minimum;
    // A zero or non-finite range cannot be divided by, so every value maps to 0.
    if (range == 0.0 || !std::isfinite(range))
        return 0.0f;

    return toUnitRange(static_cast<float>((value - minimum) / range));
}

double LinearAutomationNormalizer::denormalize(const float& normalized, const double& minimum, double maximum) const
{
    const float distanceFromCentre = std::abs(normalized - 0.5f);
    // A position within deadZone of the centre snaps to exactly 0.5: with a deadZone of 0.02,
    // normalized 0.51 gives the midpoint of minimum and maximum.
    const double position = distanceFromCentre > deadZone ? static_cast<double>(normalized) : 0.5;
    return (maximum - minimum) * position + minimum;
}

float ChoiceAutomationNormalizer::normalize(const double& value, const double&, double) const
{
    auto* choices = parameter != nullptr ? parameter->getChoices() : nullptr;
    const int count = choices != nullptr ? choices->size() : 0;
    // With fewer than two choices there is no spread to divide over.
    if (count < 2)
        return 0.0f;

    int index = -1;
    for (int i = 0; i < count; ++i)
    {
        if (const auto entry = choices->get(i); entry != nullptr && std::abs(entry->getDouble() - value) <= kChoiceTolerance)
        {
            index = i;
            break;
        }
    }

    // With no match, the last choice below value wins: choices 1, 2, 4 and value 3 give index 1,
    // which normalizes to 0.5; a value below all choices leaves -1, which toUnitRange turns into
    // 0.
    if (index < 0)
        for (int i = 0; i < count; ++i)
            if (const auto entry = choices->get(i); entry != nullptr && entry->getDouble() < value)
                index = i;

    return toUnitRange(static_cast<float>(index) / static_cast<float>(count - 1));
}

double ChoiceAutomationNormalizer::denormalize(const float& normalized, const double& minimum, double) const
{
    auto* choices = parameter != nullptr ? parameter->getChoices() : nullptr;
    const int count = choices != nullptr ? choices->size() : 0;
    if (count == 0)
        return minimum;

    // Three choices and normalized 0.5 give position 1.0 and so choice 1.
    const float position = static_cast<float>(count - 1) * normalized;
    const int index = juce::jlimit(0, count - 1, DefaultValueConverter::roundSaturatingInt(position));
    const auto entry = choices->get(index);
    return entry != nullptr ? entry->getDouble() : minimum;
}

float BoolAutomationNormalizer::normalize(const double& value, const double&, double) const
{
    // Only clamped; a true of 1.0 stays 1 and anything above becomes 1.
    return toUnitRange(value);
}

double BoolAutomationNormalizer::denormalize(const float& normalized, const double&, double) const
{
    return static_cast<double>(normalized);
}

} // namespace vynControllableLib
