#pragma once

// The side of a parameter that only the object defining it uses: its texts,
// flag, converter and modifier.

#include "controllable/api/Parameter.h"

namespace vynControllableAPI
{

class ParameterDef : public Parameter
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterDef>;

    ParameterDef() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(ParameterDef)

    virtual void setExtraText1(juce::String text) = 0;
    virtual void setExtraText2(juce::String text) = 0;
    virtual void setConverter(ValueConverter* converter) = 0; // may be null
    virtual void setModifier(ValueModifier* modifier) = 0;    // may be null
    virtual void setFlag(bool flag) = 0;
};

} // namespace vynControllableAPI
