#pragma once

// A controllable that exposes the parameters of another controllable, its
// target, or none while it has no target.

#include "controllable/lib/AbstractControllable.h"

namespace vynControllableLib
{

class ForwardingControllable : public AbstractControllable
{
public:
    ForwardingControllable() = default;
    ~ForwardingControllable() override;

    juce::ReferenceCountedArray<vynControllableAPI::Parameter>* getParameters() override;

    // target may be null; it is counted.
    void setTarget(vynControllableAPI::Controllable* newTarget);
    vynControllableAPI::Controllable* getTarget() const noexcept { return target.get(); }

private:
    vynControllableAPI::Controllable::Ptr target;
};

} // namespace vynControllableLib
