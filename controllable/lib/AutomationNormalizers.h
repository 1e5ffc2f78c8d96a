#pragma once

// The mappings between parameter values and the range 0 ... 1 that an audio
// host speaks: linear between the limits, by position in a choice list, and
// for booleans. Every normalized result is finite and within 0 ... 1: a range
// without width, a list of fewer than two choices and anything not a number
// give 0.

#include "controllable/api/AutomationNormalizer.h"
#include "controllable/api/Parameter.h"

namespace vynControllableLib
{

class LinearAutomationNormalizer : public vynControllableAPI::AutomationNormalizer
{
public:
    // deadZone: half the width of a band around 0.5 that denormalizes to the
    // centre of the range.
    explicit LinearAutomationNormalizer(float deadZoneHalfWidth = 0.0f) : deadZone(deadZoneHalfWidth) {}

    float normalize(const double& value, const double& minimum, double maximum) const override;
    double denormalize(const float& normalized, const double& minimum, double maximum) const override;

private:
    float deadZone;
};

class ChoiceAutomationNormalizer : public vynControllableAPI::AutomationNormalizer
{
public:
    // choicesOwner is not counted: it owns the handle that owns this normalizer.
    explicit ChoiceAutomationNormalizer(vynControllableAPI::Parameter* choicesOwner) : parameter(choicesOwner) {}

    // Position of the choice within 1e-5 of value, else of the last choice
    // below it, over the last position.
    float normalize(const double& value, const double& minimum, double maximum) const override;
    // The choice at that position; minimum when the list is empty.
    double denormalize(const float& normalized, const double& minimum, double maximum) const override;

private:
    vynControllableAPI::Parameter* parameter;
};

class BoolAutomationNormalizer : public vynControllableAPI::AutomationNormalizer
{
public:
    float normalize(const double& value, const double& minimum, double maximum) const override;
    double denormalize(const float& normalized, const double& minimum, double maximum) const override;
};

} // namespace vynControllableLib
