/*
 * Points the parameter list at the target's own array while a target is set, so changes to that
 * array show at once, and at this object's own array otherwise.
 */
#include "controllable/lib/ForwardingControllable.h"

namespace vynControllableLib
{

ForwardingControllable::~ForwardingControllable()
{
    target = nullptr;
    releaseParameters();
}

juce::ReferenceCountedArray<vynControllableAPI::Parameter>* ForwardingControllable::getParameters()
{
    return target != nullptr ? target->getParameters() : &parameters;
}

void ForwardingControllable::setTarget(vynControllableAPI::Controllable* newTarget)
{
    if (newTarget != target.get())
        target = newTarget;
}

} // namespace vynControllableLib
