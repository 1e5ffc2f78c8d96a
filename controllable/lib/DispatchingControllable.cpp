/*
 * Builds the forwarded parameters lazily. getParameters asks the strategy for them once a strategy
 * and targets are available, and appends them after the parameters added by hand.
 */
#include "controllable/lib/DispatchingControllable.h"

namespace vynControllableLib
{

DispatchingControllable::DispatchingControllable(TargetProvider* provider, ForwardingStrategy* forwardingStrategy)
    : strategy(forwardingStrategy), targetProvider(provider)
{
}

DispatchingControllable::~DispatchingControllable()
{
    strategy = nullptr;
    releaseParameters();
}

juce::ReferenceCountedArray<vynControllableAPI::Parameter>* DispatchingControllable::getParameters()
{
    // The set counts as built once the array holds more than the hand-added parameters; a strategy
    // that appends nothing is asked again on the next call.
    if (parameters.size() == addedCount && strategy != nullptr && targetProvider != nullptr)
        if (auto* targets = targetProvider->getTargets())
            strategy->createForwardedParameters(*targets, parameters);

    return &parameters;
}

vynControllableAPI::ParameterDef* DispatchingControllable::addParameter(vynControllableAPI::ParameterDef* parameter,
                                                                        bool flag)
{
    if (parameter == nullptr)
        return nullptr;

    parameter->setFlag(flag);
    parameters.add(parameter);
    ++addedCount;
    return parameter;
}

} // namespace vynControllableLib
