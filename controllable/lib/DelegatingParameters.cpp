/*
 * Implements parameters that answer for another parameter. Every getter asks the parameter
 * returned by getTarget, and answers null or false while there is none. DelegatingParameter holds
 * its target counted and listens to it from construction to destruction, re-announcing each of the
 * target's changes through notifyChange. MultiTargetDelegatingParameter keeps further targets and
 * also listens to itself. A change of the first target therefore travels out through this
 * parameter's notification and back in, where its value is copied into every other target.
 */
#include "controllable/lib/DelegatingParameters.h"

#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValue.h"

namespace vynControllableLib
{

vynControllableAPI::ParameterType* AbstractDelegatingParameter::getType() const
{
    // Each getter below follows this shape: without a target it answers null, so callers must cope
    // with a parameter that has no type, converter or values.
    auto* t = getTarget();
    return t != nullptr ? t->getType() : nullptr;
}

bool AbstractDelegatingParameter::getFlag() const
{
    auto* t = getTarget();
    // Without a target the flag reads false.
    return t != nullptr && t->getFlag();
}

vynControllableAPI::ValueConverter* AbstractDelegatingParameter::getConverter() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getConverter() : nullptr;
}

vynControllableAPI::ValueModifier* AbstractDelegatingParameter::getModifier() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getModifier() : nullptr;
}

vynControllableAPI::ParameterValue* AbstractDelegatingParameter::getValue() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getValue() : nullptr;
}

vynControllableAPI::ParameterValueList* AbstractDelegatingParameter::getValueList() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getValueList() : nullptr;
}

vynControllableAPI::ParameterValue* AbstractDelegatingParameter::getDefaultValue() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getDefaultValue() : nullptr;
}

vynControllableAPI::ParameterValue* AbstractDelegatingParameter::getMinValue() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getMinValue() : nullptr;
}

vynControllableAPI::ParameterValue* AbstractDelegatingParameter::getMaxValue() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getMaxValue() : nullptr;
}

vynControllableAPI::ParameterValueList* AbstractDelegatingParameter::getChoices() const
{
    auto* t = getTarget();
    return t != nullptr ? t->getChoices() : nullptr;
}

//==============================================================================
DelegatingParameter::DelegatingParameter(const juce::String& parameterName, vynControllableAPI::Parameter* t)
    : AbstractDelegatingParameter(parameterName), target(t)
{
    // Debug builds stop here on a null target; release builds go on with a parameter whose getters
    // answer null.
    jassert(target != nullptr);
    if (target != nullptr)
        target->addListener(this, false);
}

DelegatingParameter::~DelegatingParameter()
{
    if (target != nullptr)
    {
        // Listening on the target stops before the reference is dropped, and this parameter is
        // also taken out of the async queue of the target's type.
        target->removeListener(this, false);
        if (auto* type = target->getType())
            type->removeFromAsyncQueue(this);
    }
    target = nullptr;
}

vynControllableAPI::AutomationHandle* DelegatingParameter::createAutomationHandle(
    juce::AudioProcessor* processor, int parameterIndex, juce::String handleName,
    vynControllableAPI::AutomationNormalizer* normalizer)
{
    if (target == nullptr)
    {
        // The normalizer is handed to this call; with no target to pass it on to, it is deleted
        // here.
        delete normalizer;
        return nullptr;
    }
    return target->createAutomationHandle(processor, parameterIndex, handleName, normalizer);
}

void DelegatingParameter::removeAutomationHandle()
{
    if (target != nullptr)
        target->removeAutomationHandle();
}

vynControllableAPI::AutomationHandle* DelegatingParameter::getAutomationHandle() const
{
    return target != nullptr ? target->getAutomationHandle() : nullptr;
}

void DelegatingParameter::parameterChanged(vynControllableAPI::Parameter::Ptr parameter)
{
    // Only changes of the target itself are re-announced; the pointer comparison ignores any other
    // parameter this one may hear.
    if (parameter != nullptr && parameter == target)
        notifyChange(0, false);
}

//==============================================================================
MultiTargetDelegatingParameter::MultiTargetDelegatingParameter(
    const juce::String& parameterName, juce::ReferenceCountedArray<vynControllableAPI::Parameter> targets)
    : DelegatingParameter(parameterName, targets.getFirst().get())
{
    // Index 0 already became the delegate target in the base constructor, so only the remaining
    // targets are kept here, counted.
    for (int i = 1; i < targets.size(); ++i)
        otherTargets.add(targets.getUnchecked(i));

    // This second listener, registered with true, hears this parameter's own notifications; the
    // base constructor's listener on the target uses false.
    addListener(this, true);
}

MultiTargetDelegatingParameter::~MultiTargetDelegatingParameter()
{
    removeListener(this, true);
    otherTargets.clear();
}

void MultiTargetDelegatingParameter::parameterChanged(vynControllableAPI::Parameter::Ptr parameter)
{
    if (parameter == nullptr)
        return;

    // For example, when the first target is set to 0.7 it notifies, the branch below re-announces,
    // and that announcement arrives here, so each other target's value copies 0.7.
    if (parameter.get() == static_cast<vynControllableAPI::Parameter*>(this))
    {
        auto* source = target != nullptr ? target->getValue() : nullptr;
        if (source == nullptr)
            return;

        for (auto* other : otherTargets)
            if (auto* value = other->getValue())
                value->copyFrom(*source);
    }
    else if (parameter == target)
    {
        // Re-announcing the target's change also reaches the self listener above, which then does
        // the copying.
        notifyChange(0, false);
    }
}

} // namespace vynControllableLib
