#pragma once

// An ordered list of values owned by one parameter: its value list or its
// choice list. Entries carry the list's role. Integer results are codes:
// 0 success, 1 for an index or value the list does not have.

#include "controllable/api/ParameterValue.h"

namespace vynControllableAPI
{

class ParameterValueList : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueList>;

    ParameterValueList() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(ParameterValueList)

    virtual Parameter* getOwner() const = 0;
    virtual int getRole() const = 0;
    virtual int size() const = 0;
    // Null for an index outside the list.
    virtual ParameterValue::Ptr get(int index) const = 0;
    // Copies value into the entry at index.
    virtual int set(int index, const ParameterValue& value) = 0;
    // Appends a copy of value; the list keeps the returned entry alive.
    virtual ParameterValue* add(const ParameterValue& value) = 0;
    // Appends a copy of the owner's default value.
    virtual ParameterValue* addNew() = 0;
    virtual int addDouble(double newValue) = 0;
    virtual int addString(juce::String newValue) = 0;
    virtual int addInt(int newValue) = 0;
    virtual int addBool(bool newValue) = 0;
    // Removes this very object (not an equal one).
    virtual int remove(ParameterValue* value) = 0;
    virtual int removeAt(int index) = 0;
    virtual void clear() = 0;
    virtual juce::ReferenceCountedArray<ParameterValue>& getArray() = 0;
    // Asks the owner to hold replacement in this list's place.
    virtual int replaceWith(ParameterValueList* replacement) = 0;
    // Rebuilds this list from copies of other's entries.
    virtual int copyFrom(const ParameterValueList& other) = 0;
};

} // namespace vynControllableAPI
