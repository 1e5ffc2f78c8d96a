#pragma once

// The type of a parameter: which kind of value it holds, the factory of its
// parameters, values and value lists, the owner of the kind's default
// converter, and the queue through which changes made off the message thread
// reach the parameter's normal listeners. Factories return objects nobody
// counts yet: the caller puts them into a counted pointer.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class ParameterType : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterType>;

    ParameterType() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(ParameterType)

    virtual bool isString() const = 0;
    virtual bool isFloat() const = 0;
    virtual bool isInt() const = 0;
    virtual bool isBool() const = 0;
    // Users must keep no raw pointer into a dynamic type's stored values.
    virtual bool isDynamic() const = 0;

    virtual ParameterDef* createParameter(juce::String name) = 0;                      // new
    virtual ParameterValue* createValue(Parameter* owner, int role) = 0;               // new
    virtual ParameterValueList* createValueList(Parameter* owner, int role) = 0;       // new
    virtual ParameterValue* createDefaultValue(Parameter* owner, int role) = 0;        // new

    virtual ValueConverter* getDefaultConverter() const = 0;
    virtual ValueModifier* getDefaultModifier() const = 0; // null when the kind has none

    // Queue a change made off the message thread; false when the queue is full.
    virtual bool queueAsyncUpdate(Parameter* parameter) = 0;
    // Withdraw every waiting entry of a parameter that is going away.
    virtual bool removeFromAsyncQueue(Parameter* parameter) = 0;
    virtual void clearAsyncQueue() = 0;
    // Balanced calls; the message-thread drain runs while starts outnumber stops.
    virtual void startAsyncUpdates() = 0;
    virtual void stopAsyncUpdates() = 0;
};

} // namespace vynControllableAPI
