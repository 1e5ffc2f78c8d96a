#pragma once

// One stored value of a parameter: its current value, default, a limit, or
// an entry of one of its lists. A value converts between the four kinds on
// read and write and consults its owner parameter (converter, modifier,
// limits, choices, change strategy) at every use. Integer results are codes:
// 0 success, anything else a failure.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class ParameterValue : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValue>;

    ParameterValue() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(ParameterValue)

    virtual bool isUndefined() const = 0;
    virtual juce::String getString() const = 0;
    virtual double getDouble() const = 0;
    virtual int getInt() const = 0;
    virtual bool getBool() const = 0;

    // Index of the owner's choice entry equal to this value, or -1.
    virtual int getChoiceIndex() const = 0;
    virtual void updateChoiceIndex() = 0;
    // The nearest choice entry (borrowed), or null where a kind has no notion
    // of nearness.
    virtual ParameterValue* snapToNearestChoice() { return nullptr; }

    virtual int setUndefined() = 0;
    virtual int setString(const juce::String& newValue) = 0;
    virtual int setDouble(const double& newValue) = 0;
    virtual int setInt(const int& newValue) = 0;
    virtual int setBool(const bool& newValue) = 0;
    virtual int copyFrom(const ParameterValue& other) = 0;
    // Asks the owner to hold replacement in this value's place.
    virtual int replaceWith(ParameterValue* replacement) = 0;

    // The owner holds this value by counted pointer; the value does not count
    // its owner.
    virtual Parameter* getOwner() const = 0;
    virtual int getRole() const = 0;
    virtual ValueConverter* getConverter() const = 0;
};

} // namespace vynControllableAPI
