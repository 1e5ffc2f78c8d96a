/*
 * Gives the value, list and forwarding tests a ParameterDef whose six value slots are real library
 * objects of one kind but whose type, automation and cloning calls do nothing. The constructor
 * asks its StubType for each slot, passing itself as owner, so every value reports back to this
 * object. A value change reaches CountingStrategy::changed, which bumps strategyCalls and calls
 * notifyChange, which bumps the notification counters and calls the deferred listeners one by one.
 * Immediate listeners are never stored, so only deferred ones hear changes. replaceValue and
 * replaceValueList log each request, but only the main value slot is actually swapped.
 */
#pragma once

// A minimal owner parameter for testing values, lists, forwarding and
// shortcut values without the framework's real parameters: it holds the
// six value objects of its kind, counts every call of its change strategy
// and every notification, and calls its normal listeners synchronously
// (as the message thread would). Counters are atomic so that worker threads
// may notify.

#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/api/ParameterDef.h"
#include "controllable/api/ParameterType.h"
#include "controllable/lib/BoolParameterValue.h"
#include "controllable/lib/DefaultValueConverter.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/IntParameterValue.h"
#include "controllable/lib/ParameterValueListImpl.h"
#include "controllable/lib/SampleRateProvider.h"
#include "controllable/lib/StringParameterValue.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace kestrinTest
{

using vynControllableAPI::ValueKind;

// Answers every kind question from the single ValueKind it was built with, always reports
// non-dynamic, creates no parameters, and treats every async queue call as a no-op that reports
// false.
class StubType : public vynControllableAPI::ParameterType
{
public:
    explicit StubType(ValueKind valueKind) : kind(valueKind) {}

    bool isString() const override { return kind == vynControllableAPI::kindString; }
    bool isFloat() const override { return kind == vynControllableAPI::kindDouble; }
    bool isInt() const override { return kind == vynControllableAPI::kindInt; }
    bool isBool() const override { return kind == vynControllableAPI::kindBool; }
    bool isDynamic() const override { return false; }

    vynControllableAPI::ParameterDef* createParameter(juce::String) override { return nullptr; }

    // Picks the library value class that matches the kind; a kind outside the four cases returns
    // nullptr.
    vynControllableAPI::ParameterValue* createValue(vynControllableAPI::Parameter* owner, int role) override
    {
        using namespace vynControllableLib;
        switch (kind)
        {
            case vynControllableAPI::kindBool: return new BoolParameterValue(owner, role);
            case vynControllableAPI::kindInt: return new IntParameterValue(owner, role);
            case vynControllableAPI::kindDouble: return new FloatParameterValue(owner, role);
            case vynControllableAPI::kindString: return new StringParameterValue(owner, role);
        }
        return nullptr;
    }

    vynControllableAPI::ParameterValueList* createValueList(vynControllableAPI::Parameter* owner, int role) override
    {
        return new vynControllableLib::ParameterValueListImpl(owner, role);
    }

    // Seeds the default with an empty string for string kinds and with setInt(0) for all other
    // kinds, so a new owner starts with a defined default.
    vynControllableAPI::ParameterValue* createDefaultValue(vynControllableAPI::Parameter* owner, int role) override
    {
        auto* value = createValue(owner, role);
        if (kind == vynControllableAPI::kindString)
            value->setString({});
        else
            value->setInt(0);
        return value;
    }

    // Returns the one DefaultValueConverter made when the member is initialised, as a raw pointer;
    // the Ptr member keeps it alive, so every owner using this type shares the same converter.
    vynControllableAPI::ValueConverter* getDefaultConverter() const override { return converter.get(); }
    vynControllableAPI::ValueModifier* getDefaultModifier() const override { return nullptr; }
    bool queueAsyncUpdate(vynControllableAPI::Parameter*) override { return false; }
    bool removeFromAsyncQueue(vynControllableAPI::Parameter*) override { return false; }
    void clearAsyncQueue() override {}
    void startAsyncUpdates() override {}
    void stopAsyncUpdates() override {}

private:
    ValueKind kind;
    vynControllableLib::DefaultValueConverter::Ptr converter = new vynControllableLib::DefaultValueConverter();
};

// Forward declaration, because CountingStrategy keeps a StubOwner reference and its changed() body
// can only be written at the end of the file, once StubOwner is complete.
class StubOwner;

// Counts its calls and makes the owner notify, like the framework's default
// strategy.
class CountingStrategy : public vynControllableAPI::ChangeListenerStrategy
{
public:
    explicit CountingStrategy(StubOwner& strategyOwner) : owner(strategyOwner) {}
    void changed() override;

private:
    // A plain reference, while the owner holds the strategy through a counted pointer, so the two
    // never keep each other alive.
    StubOwner& owner;
};

class StubOwner : public vynControllableAPI::ParameterDef
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StubOwner>;
    using ParameterValue = vynControllableAPI::ParameterValue;
    using ParameterValueList = vynControllableAPI::ParameterValueList;

    // Creates the converter first, then minimum, maximum, choices, default, value and value list,
    // then the strategy last. Any change notification raised by a value while the strategy is
    // still null finds no strategy to call.
    explicit StubOwner(ValueKind kind) : type(new StubType(kind))
    {
        converter = type->getDefaultConverter();
        minValue = type->createValue(this, vynControllableAPI::roleMinimum);
        maxValue = type->createValue(this, vynControllableAPI::roleMaximum);
        choices = type->createValueList(this, vynControllableAPI::roleChoice);
        defaultValue = type->createDefaultValue(this, vynControllableAPI::roleDefault);
        value = type->createValue(this, vynControllableAPI::roleValue);
        valueList = type->createValueList(this, vynControllableAPI::roleValueListEntry);
        strategy = new CountingStrategy(*this);
    }

    // Counters start from zero after set-up.
    void resetCounts()
    {
        strategyCalls = 0;
        notifications = 0;
        directNotifications = 0;
    }

    std::atomic<int> strategyCalls { 0 };
    std::atomic<int> notifications { 0 };
    std::atomic<int> directNotifications { 0 };
    // Logs every replacement request in call order, including requests for slots this owner does
    // not swap.
    std::vector<std::pair<ParameterValue*, ParameterValue*>> replacedValues;
    std::vector<std::pair<ParameterValueList*, ParameterValueList*>> replacedLists;

    const juce::String& getName() const override { return name; }
    const juce::String& getExtraText1() const override { return name; }
    const juce::String& getExtraText2() const override { return name; }
    vynControllableAPI::ParameterType* getType() const override { return type.get(); }
    bool getFlag() const override { return false; }
    vynControllableAPI::ValueConverter* getConverter() const override { return converter.get(); }
    vynControllableAPI::ValueModifier* getModifier() const override { return modifier.get(); }
    ParameterValue* getValue() const override { return value.get(); }
    ParameterValueList* getValueList() const override { return valueList.get(); }
    ParameterValue* getDefaultValue() const override { return defaultValue.get(); }
    ParameterValue* getMinValue() const override { return minValue.get(); }
    ParameterValue* getMaxValue() const override { return maxValue.get(); }
    ParameterValueList* getChoices() const override { return choices.get(); }

    // Only the main value is swapped, and only when oldValue is the object currently held;
    // assigning the raw pointer to the Ptr takes a reference to newValue and drops one from the
    // old value. Default, minimum and maximum stay as they are and are only logged.
    void replaceValue(ParameterValue* oldValue, ParameterValue* newValue) override
    {
        replacedValues.emplace_back(oldValue, newValue);
        if (value.get() == oldValue)
            value = newValue;
    }

    // Lists are only logged and never swapped, so getValueList and getChoices keep returning the
    // original lists.
    void replaceValueList(ParameterValueList* oldList, ParameterValueList* newList) override
    {
        replacedLists.emplace_back(oldList, newList);
    }

    // Immediate listeners and null pointers are dropped silently. Adding the same listener twice
    // stores it twice, so it is then called twice per notification.
    void addListener(vynControllableAPI::ParameterChangeListener* listener, bool immediate) override
    {
        if (!immediate && listener != nullptr)
            listeners.push_back(listener);
    }

    // std::remove erases every copy of the listener at once. Immediate removals do nothing, since
    // immediate listeners are never stored.
    void removeListener(vynControllableAPI::ParameterChangeListener* listener, bool immediate) override
    {
        if (!immediate)
            listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }

    // The second argument is ignored. Any nonzero direct value counts as a direct notification, so
    // notifications minus directNotifications gives the non-direct calls.
    void notifyChange(int direct, bool) override
    {
        ++notifications;
        if (direct != 0)
            ++directNotifications;
        // Iterates over a copy, so a listener that adds or removes listeners during its call
        // cannot invalidate the loop. A listener added during the loop is first called on the next
        // notification.
        const auto toCall = listeners;
        for (auto* listener : toCall)
            listener->parameterChanged(this);
    }

    bool hasListeners() const override { return !listeners.empty(); }
    vynControllableAPI::ChangeListenerStrategy* getChangeStrategy() const override { return strategy.get(); }
    // The old strategy is released through the Ptr; a null argument leaves the owner with no
    // strategy.
    void setChangeStrategy(vynControllableAPI::ChangeListenerStrategy* newStrategy) override { strategy = newStrategy; }

    // Automation, forwarding and cloning are not supported here: each factory returns nullptr and
    // removal does nothing.
    vynControllableAPI::AutomationHandle* createAutomationHandle(juce::AudioProcessor*, int, juce::String,
                                                                 vynControllableAPI::AutomationNormalizer*) override
    {
        return nullptr;
    }
    void removeAutomationHandle() override {}
    vynControllableAPI::AutomationHandle* getAutomationHandle() const override { return nullptr; }
    vynControllableAPI::ParameterDef* createForwardingParameter(juce::String, vynControllableAPI::ParameterType*) override
    {
        return nullptr;
    }
    vynControllableAPI::ParameterDef* clone(juce::String) override { return nullptr; }

    // Text and flag setters are ignored, so both extra texts and the name always read "stub".
    void setExtraText1(juce::String) override {}
    void setExtraText2(juce::String) override {}
    void setConverter(vynControllableAPI::ValueConverter* newConverter) override { converter = newConverter; }
    void setModifier(vynControllableAPI::ValueModifier* newModifier) override { modifier = newModifier; }
    void setFlag(bool) override {}

private:
    juce::String name { "stub" };
    vynControllableAPI::ParameterType::Ptr type;
    vynControllableAPI::ValueConverter::Ptr converter;
    vynControllableAPI::ValueModifier::Ptr modifier;
    ParameterValue::Ptr value, defaultValue, minValue, maxValue;
    ParameterValueList::Ptr valueList, choices;
    vynControllableAPI::ChangeListenerStrategy::Ptr strategy;
    std::vector<vynControllableAPI::ParameterChangeListener*> listeners;
};

// Notifies with direct = 0, so a value change counted here raises notifications but never
// directNotifications.
inline void CountingStrategy::changed()
{
    ++owner.strategyCalls;
    owner.notifyChange(0, false);
}

// A sample rate that a test sets.
class FixedRateProvider : public vynControllableLib::SampleRateProvider
{
public:
    // The rate is public and read on each call, so a test can change it between calls.
    explicit FixedRateProvider(double samplesPerSecond) : rate(samplesPerSecond) {}
    double getSampleRate() override { return rate; }
    double rate;
};

} // namespace kestrinTest
