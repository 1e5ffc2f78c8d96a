/*
 * Builds forwarded parameters in two passes. The first pass collects each distinct forwarded name
 * together with the parameter name it first came from. The second pass finds the targets that hold
 * that parameter name, lets the mode pick one, and wraps the chosen target's parameter in a
 * delegating parameter. Subclasses change the outcome through getMode, pickTarget and
 * getForwardedName.
 */
#include "controllable/lib/ForwardingStrategies.h"

namespace vynControllableLib
{

void AbstractForwardingStrategy::createForwardedParameters(
    juce::ReferenceCountedArray<vynControllableAPI::Controllable>& targets,
    juce::ReferenceCountedArray<vynControllableAPI::Parameter>& out)
{
    // These are parallel lists: entry k of each pairs a forwarded name with the parameter name
    // that first produced it.
    juce::StringArray forwardedNames;
    juce::StringArray parameterNames;

    for (auto* controllable : targets)
    {
        if (controllable == nullptr)
            continue;

        // A counted copy of the parameter list keeps each parameter alive while the loop runs.
        juce::ReferenceCountedArray<vynControllableAPI::Parameter> own;
        if (auto* all = controllable->getParameters())
            own = *all;

        for (auto* parameter : own)
        {
            const auto forwarded = getForwardedName(parameter, controllable);
            // The check is case-sensitive; a later target's parameter with the same forwarded name
            // is not added again.
            if (!forwardedNames.contains(forwarded, false))
            {
                forwardedNames.add(forwarded);
                parameterNames.add(parameter->getName());
            }
        }
    }

    for (int k = 0; k < forwardedNames.size(); ++k)
    {
        // Targets are matched by the original parameter name, not by the forwarded one.
        const auto& name = parameterNames[k];

        juce::ReferenceCountedArray<vynControllableAPI::Controllable> matching;
        for (auto* controllable : targets)
            if (controllable != nullptr && controllable->getParameter(name) != nullptr)
                matching.add(controllable);

        auto chosen = pickTarget(matching, name, forwardedNames[k]);
        if (chosen == nullptr)
            continue;

        if (auto* parameter = chosen->getParameter(name))
            out.add(createDelegatingParameter(parameter, chosen));
    }
}

vynControllableAPI::Controllable::Ptr AbstractForwardingStrategy::pickTarget(
    juce::ReferenceCountedArray<vynControllableAPI::Controllable>& matching, juce::String parameterName,
    juce::String /*forwardedName*/)
{
    switch (getMode(parameterName))
    {
    // For targets A, B and C that all have the name, kModeFirst picks A and kModeLast picks C.
    case kModeFirst: return matching.getFirst();
    case kModeLast: return matching.getLast();
    default: return nullptr;
    }
}

juce::String AbstractForwardingStrategy::getForwardedName(vynControllableAPI::Parameter* parameter,
                                                          vynControllableAPI::Controllable* /*controllable*/)
{
    return parameter->getName();
}

MultiTargetDelegatingParameter* AbstractForwardingStrategy::createMultiTargetParameter(
    vynControllableAPI::Parameter::Ptr parameter,
    juce::ReferenceCountedArray<vynControllableAPI::Controllable> controllables)
{
    if (parameter == nullptr)
        return nullptr;

    // Each controllable is searched for the forwarded name as given for the first controllable;
    // the first parameter found becomes the delegate target.
    const auto forwarded = getForwardedName(parameter.get(), controllables.getFirst().get());

    juce::ReferenceCountedArray<vynControllableAPI::Parameter> targets;
    for (auto* controllable : controllables)
        if (controllable != nullptr)
            if (auto* target = controllable->getParameter(forwarded))
                targets.add(target);

    if (targets.isEmpty())
        return nullptr;

    return new MultiTargetDelegatingParameter(forwarded, targets);
}

DelegatingParameter* AbstractForwardingStrategy::createDelegatingParameter(
    vynControllableAPI::Parameter::Ptr parameter, vynControllableAPI::Controllable::Ptr controllable)
{
    return new DelegatingParameter(getForwardedName(parameter.get(), controllable.get()), parameter.get());
}

} // namespace vynControllableLib
