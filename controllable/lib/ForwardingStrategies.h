#pragma once

// Decide, for a set of target controllables, which of their parameters a
// dispatching controllable exposes and through which target. Every distinct
// forwarded name is exposed at most once, in the order in which the targets
// and their parameters first show it; the mode of the name picks the target
// (2: the first that has it, 3: the last, anything else: none).

#include "controllable/lib/Controllable.h"
#include "controllable/lib/DelegatingParameters.h"

namespace vynControllableLib
{

class ForwardingStrategy : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ForwardingStrategy>;

    // Appends the forwarded parameters for targets to out.
    virtual void createForwardedParameters(juce::ReferenceCountedArray<vynControllableAPI::Controllable>& targets,
                                           juce::ReferenceCountedArray<vynControllableAPI::Parameter>& out) = 0;
};

class AbstractForwardingStrategy : public ForwardingStrategy
{
public:
    static constexpr int kModeFirst = 2;
    static constexpr int kModeLast = 3;

    void createForwardedParameters(juce::ReferenceCountedArray<vynControllableAPI::Controllable>& targets,
                                   juce::ReferenceCountedArray<vynControllableAPI::Parameter>& out) override;

    virtual int getMode(juce::String parameterName) = 0;
    virtual vynControllableAPI::Controllable::Ptr pickTarget(
        juce::ReferenceCountedArray<vynControllableAPI::Controllable>& matching, juce::String parameterName,
        juce::String forwardedName);
    virtual juce::String getForwardedName(vynControllableAPI::Parameter* parameter,
                                          vynControllableAPI::Controllable* controllable);
    // A new parameter driving the parameter of the forwarded name in every
    // controllable that has one; null when none has.
    virtual MultiTargetDelegatingParameter* createMultiTargetParameter(
        vynControllableAPI::Parameter::Ptr parameter,
        juce::ReferenceCountedArray<vynControllableAPI::Controllable> controllables);
    virtual DelegatingParameter* createDelegatingParameter(vynControllableAPI::Parameter::Ptr parameter,
                                                           vynControllableAPI::Controllable::Ptr controllable);
};

class ForwardToFirstStrategy : public AbstractForwardingStrategy
{
public:
    int getMode(juce::String) override { return kModeFirst; }
};

} // namespace vynControllableLib
