#pragma once

// The identity modifier: raw and user values are equal. Base of the
// modifiers that map only some kinds.

#include "controllable/api/ValueModifier.h"

namespace vynControllableLib
{

class ValueModifierImpl : public vynControllableAPI::ValueModifier
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ValueModifierImpl>;

    ValueModifierImpl() = default;

    using ParameterValue = vynControllableAPI::ParameterValue;

    int rawToUser(ParameterValue* value, const bool& in, bool& out) const override;
    int rawToUser(ParameterValue* value, const int& in, int& out) const override;
    int rawToUser(ParameterValue* value, const juce::String& in, juce::String& out) const override;
    int rawToUser(ParameterValue* value, const double& in, double& out) const override;

    int userToRaw(ParameterValue* value, const bool& in, bool& out) const override;
    int userToRaw(ParameterValue* value, const int& in, int& out) const override;
    int userToRaw(ParameterValue* value, const juce::String& in, juce::String& out) const override;
    int userToRaw(ParameterValue* value, const double& in, double& out) const override;

    // A minimum or maximum follows appliesToLimits; every other value is mapped.
    bool appliesTo(ParameterValue* value) const override;
    bool appliesToLimits() const override;
};

} // namespace vynControllableLib
