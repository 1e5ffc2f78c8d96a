#pragma once

// Supplies the target controllables over which a dispatching controllable
// exposes parameters.

#include "controllable/lib/Controllable.h"

namespace vynControllableLib
{

class TargetProvider : public virtual juce::ReferenceCountedObject
{
public:
    // Never copied or moved, for the reason Controllable gives.
    TargetProvider() = default;
    TargetProvider (const TargetProvider&) = delete;
    TargetProvider& operator= (const TargetProvider&) = delete;

    virtual juce::ReferenceCountedArray<vynControllableAPI::Controllable>* getTargets() = 0;
};

} // namespace vynControllableLib
