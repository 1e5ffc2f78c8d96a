#pragma once

// Translates between the four value kinds, and between a number and its
// text. Each overload of convert is one pair of kinds (source, target); all
// return a code, 0 on success. The same-kind conversions are plain copies.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class ValueConverter : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ValueConverter>;

    ValueConverter() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(ValueConverter)

    // Target bool
    virtual int convert(const bool& source, bool& target) const { target = source; return 0; }
    virtual int convert(const int& source, bool& target) const = 0;
    virtual int convert(const double& source, bool& target) const = 0;
    virtual int convert(const juce::String& source, bool& target) const = 0;
    // Target int
    virtual int convert(const bool& source, int& target) const = 0;
    virtual int convert(const int& source, int& target) const { target = source; return 0; }
    virtual int convert(const double& source, int& target) const = 0;
    virtual int convert(const juce::String& source, int& target) const = 0;
    // Target double
    virtual int convert(const bool& source, double& target) const = 0;
    virtual int convert(const int& source, double& target) const = 0;
    virtual int convert(const double& source, double& target) const { target = source; return 0; }
    virtual int convert(const juce::String& source, double& target) const = 0;
    // Target text
    virtual int convert(const bool& source, juce::String& target) const = 0;
    virtual int convert(const int& source, juce::String& target) const = 0;
    virtual int convert(const double& source, juce::String& target) const = 0;
    virtual int convert(const juce::String& source, juce::String& target) const { target = source; return 0; }

    // What getString of an undefined value answers.
    virtual juce::String getUndefinedText() const = 0;
};

} // namespace vynControllableAPI
