#pragma once

// The entries of a parameter's value list (role 2) or choice list (role 6).
// Every entry is a value of the owner's kind, created by the owner's type,
// clamped and mapped like any value of the owner. Removing entries notifies
// nobody; rebuilding the list from another notifies the owner at most once.

#include "controllable/api/ParameterValueList.h"

namespace vynControllableLib
{

class ParameterValueListImpl : public vynControllableAPI::ParameterValueList
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueListImpl>;
    using Parameter = vynControllableAPI::Parameter;
    using ParameterValue = vynControllableAPI::ParameterValue;

    // owner holds the list by counted pointer and outlives it.
    ParameterValueListImpl(Parameter* owner, int role);

    Parameter* getOwner() const override;
    int getRole() const override;
    int size() const override;
    ParameterValue::Ptr get(int index) const override;
    int set(int index, const ParameterValue& value) override;
    // Null when the owner has no type to create entries with.
    ParameterValue* add(const ParameterValue& value) override;
    ParameterValue* addNew() override;
    int addDouble(double newValue) override;
    int addString(juce::String newValue) override;
    int addInt(int newValue) override;
    int addBool(bool newValue) override;
    int remove(ParameterValue* value) override;
    int removeAt(int index) override;
    void clear() override;
    juce::ReferenceCountedArray<ParameterValue>& getArray() override;
    int replaceWith(ParameterValueList* replacement) override;
    int copyFrom(const ParameterValueList& other) override;

    // The owner's converter.
    virtual vynControllableAPI::ValueConverter* getConverter() const;

private:
    // A new entry of the owner's kind, copied from source (or left as
    // created when there is none), appended.
    ParameterValue* appendCopyOf(const ParameterValue* source);

    int role;
    Parameter* owner;
    juce::ReferenceCountedArray<ParameterValue> entries;
};

} // namespace vynControllableLib
