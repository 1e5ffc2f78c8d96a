#pragma once

// Maps between the value a parameter stores (raw) and the value its callers
// see (user), e.g. samples stored, seconds shown. Every mapping receives the
// value on whose behalf it runs and returns a code, 0 on success.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class ValueModifier : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ValueModifier>;

    ValueModifier() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(ValueModifier)

    virtual int rawToUser(ParameterValue* value, const bool& in, bool& out) const = 0;
    virtual int rawToUser(ParameterValue* value, const int& in, int& out) const = 0;
    virtual int rawToUser(ParameterValue* value, const juce::String& in, juce::String& out) const = 0;
    virtual int rawToUser(ParameterValue* value, const double& in, double& out) const = 0;

    virtual int userToRaw(ParameterValue* value, const bool& in, bool& out) const = 0;
    virtual int userToRaw(ParameterValue* value, const int& in, int& out) const = 0;
    virtual int userToRaw(ParameterValue* value, const juce::String& in, juce::String& out) const = 0;
    virtual int userToRaw(ParameterValue* value, const double& in, double& out) const = 0;

    // Whether the mapping applies to the given value (limits may be exempt).
    virtual bool appliesTo(ParameterValue* value) const = 0;
    // Whether the mapping applies to a parameter's minimum and maximum.
    virtual bool appliesToLimits() const = 0;
};

} // namespace vynControllableAPI
