/*
 * Registers listeners in two lists with a shared atomic count, sends changes down the immediate
 * and then the normal path, owns the parameter's automation handle and change strategy, and clones
 * a parameter by asking its type for a fresh one and copying lists and values into it.
 */
#include "controllable/lib/AbstractParameter.h"

#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/lib/BasicAutomationHandle.h"
#include "controllable/lib/ChangeListenerStrategies.h"
#include "controllable/lib/CountedWhileBuilt.h"

namespace vynControllableLib
{

// Both listener lists are told this parameter, and every parameter starts with an
// InformOnChangeStrategy until setChangeStrategy swaps it.
AbstractParameter::AbstractParameter(const juce::String& parameterName)
    : name(parameterName),
      normalListeners(this),
      immediateListeners(this),
      changeStrategy(new InformOnChangeStrategy(this))
{
}

AbstractParameter::~AbstractParameter() = default;

void AbstractParameter::addListener(vynControllableAPI::ParameterChangeListener* listener, bool immediate)
{
    // The immediate flag picks the list, so removal must pass the same flag as the add; a listener
    // added to both lists counts twice.
    auto& list = immediate ? immediateListeners : normalListeners;
    if (list.add(listener))
        ++listenerCount;
}

void AbstractParameter::removeListener(vynControllableAPI::ParameterChangeListener* listener, bool immediate)
{
    auto& list = immediate ? immediateListeners : normalListeners;
    if (list.remove(listener))
        --listenerCount;
}

bool AbstractParameter::hasListeners() const
{
    // Reads the list sizes, not listenerCount, so it answers from the lists themselves.
    return immediateListeners.size() > 0 || normalListeners.size() > 0;
}

void AbstractParameter::notifyChange(int /*direct*/, bool fromTimer)
{
    // Static test: asking an instance would create a MessageManager on a
    // worker and make that worker the message thread.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    // With no listeners off the message thread there is nothing to call and nothing worth
    // queueing; on the message thread the path continues even with a count of 0.
    if (listenerCount.load() == 0 && !onMessageThread)
        return;

    // A listener may drop the last other reference to this parameter; keep it
    // alive until both lists are done. Only while listeners exist: a
    // parameter under construction has a count of 0 and no listeners.
    vynControllableAPI::Parameter::Ptr keepAlive;
    // A count of 0 means no Ptr holds this yet; taking one here would delete the parameter when
    // keepAlive is released.
    if (listenerCount.load() > 0 && getReferenceCount() > 0)
        keepAlive = this;

    // A change that arrives with fromTimer set has already reached the immediate listeners, so
    // only the normal list runs for it.
    if (!fromTimer)
        immediateListeners.callListeners(this);

    if (!onMessageThread)
    {
        // A parameter without a type has nowhere to queue, so its normal listeners miss changes
        // made off the message thread.
        if (auto* type = getType())
            type->queueAsyncUpdate(this);
        return;
    }

    normalListeners.callListeners(this);
}

vynControllableAPI::ChangeListenerStrategy* AbstractParameter::getChangeStrategy() const
{
    return changeStrategy.get();
}

void AbstractParameter::setChangeStrategy(vynControllableAPI::ChangeListenerStrategy* strategy)
{
    // A null strategy is allowed; values then skip the change report.
    if (strategy != changeStrategy.get())
        changeStrategy = strategy;
}

//==============================================================================
vynControllableAPI::AutomationHandle* AbstractParameter::createAutomationHandle(
    juce::AudioProcessor* processor, int parameterIndex, juce::String handleName,
    vynControllableAPI::AutomationNormalizer* normalizer)
{
    // Replaces any earlier handle; the parameter's counted reference keeps the returned pointer
    // valid until removeAutomationHandle or another create.
    automationHandle = new BasicAutomationHandle(processor, parameterIndex, handleName, this, normalizer);
    return automationHandle.get();
}

void AbstractParameter::removeAutomationHandle()
{
    automationHandle = nullptr;
}

vynControllableAPI::AutomationHandle* AbstractParameter::getAutomationHandle() const
{
    return automationHandle.get();
}

//==============================================================================
vynControllableAPI::ParameterDef* AbstractParameter::clone(juce::String cloneName)
{
    auto* type = getType();
    // Without a type no copy can be made, and the caller gets null.
    if (type == nullptr)
        return nullptr;

    auto* copy = type->createParameter(cloneName);
    const CountedWhileBuilt guard(copy);

    // The destination is cleared and then rebuilt entry by entry; null source entries are skipped,
    // so the copy can hold fewer entries than the source.
    auto copyList = [](vynControllableAPI::ParameterValueList* from, vynControllableAPI::ParameterValueList* to) {
        if (from == nullptr || to == nullptr)
            return;
        to->clear();
        for (int i = 0; i < from->size(); ++i)
            if (auto entry = from->get(i))
                if (auto* added = to->addNew())
                    added->copyFrom(*entry);
    };
    // Choices go first because a value's copyFrom copies the choice index only when its owner
    // already has choices.
    copyList(getChoices(), copy->getChoices());
    copyList(getValueList(), copy->getValueList());

    auto copyValue = [](vynControllableAPI::ParameterValue* from, vynControllableAPI::ParameterValue* to) {
        if (from != nullptr && to != nullptr)
            to->copyFrom(*from);
    };
    // Each copy runs through the target value's setters, so its converter, limits and modifier
    // apply.
    copyValue(getValue(), copy->getValue());
    copyValue(getMinValue(), copy->getMinValue());
    copyValue(getMaxValue(), copy->getMaxValue());
    copyValue(getDefaultValue(), copy->getDefaultValue());

    return copy;
}

} // namespace vynControllableLib
