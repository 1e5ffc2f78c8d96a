#pragma once

// A named, typed, listenable holder of values: its current value, a value
// list, a default, a minimum, a maximum and a choice list, read and written
// through a converter and an optional modifier. Getters return borrowed
// pointers; a caller that keeps an object takes its own counted reference.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class Parameter : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameter>;

    Parameter() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(Parameter)

    virtual const juce::String& getName() const = 0;
    virtual const juce::String& getExtraText1() const = 0;
    virtual const juce::String& getExtraText2() const = 0;
    virtual ParameterType* getType() const = 0;
    virtual bool getFlag() const = 0;
    virtual ValueConverter* getConverter() const = 0;
    virtual ValueModifier* getModifier() const = 0; // null when none

    virtual ParameterValue* getValue() const = 0;            // role 1
    virtual ParameterValueList* getValueList() const = 0;    // role 2
    virtual ParameterValue* getDefaultValue() const = 0;     // role 3
    virtual ParameterValue* getMinValue() const = 0;         // role 4
    virtual ParameterValue* getMaxValue() const = 0;         // role 5
    virtual ParameterValueList* getChoices() const = 0;      // role 6, never null

    virtual void replaceValue(ParameterValue* oldValue, ParameterValue* newValue) = 0;
    virtual void replaceValueList(ParameterValueList* oldList, ParameterValueList* newList) = 0;

    // Immediate listeners are called on the changing thread, normal ones on
    // the message thread only. The parameter holds no reference to them.
    virtual void addListener(ParameterChangeListener* listener, bool immediate) = 0;
    virtual void removeListener(ParameterChangeListener* listener, bool immediate) = 0;
    // direct is 1 when the caller wrote the stored value through a raw pointer.
    virtual void notifyChange(int direct, bool fromTimer) = 0;
    virtual bool hasListeners() const = 0;
    virtual ChangeListenerStrategy* getChangeStrategy() const = 0;
    virtual void setChangeStrategy(ChangeListenerStrategy* strategy) = 0;

    // normalizer may be null; the handle then picks one by kind.
    virtual AutomationHandle* createAutomationHandle(juce::AudioProcessor* processor, int parameterIndex,
                                                     juce::String name, AutomationNormalizer* normalizer) = 0;
    virtual void removeAutomationHandle() = 0;
    virtual AutomationHandle* getAutomationHandle() const = 0; // null when none

    // type may be null. Returns a new parameter nobody counts yet.
    virtual ParameterDef* createForwardingParameter(juce::String name, ParameterType* type) = 0;
    // Returns a new parameter nobody counts yet.
    virtual ParameterDef* clone(juce::String name) = 0;
};

} // namespace vynControllableAPI
