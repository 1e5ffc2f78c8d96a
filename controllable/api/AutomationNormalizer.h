#pragma once

// Maps a parameter value into the range 0 ... 1 that an audio host speaks,
// and back. Not reference counted: the automation handle owns it.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class AutomationNormalizer
{
public:
    virtual ~AutomationNormalizer() = default;
    virtual float normalize(const double& value, const double& minimum, double maximum) const = 0;
    virtual double denormalize(const float& normalized, const double& minimum, double maximum) const = 0;
};

} // namespace vynControllableAPI
