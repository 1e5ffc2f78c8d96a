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

    virtual void setExtraText1(juce::String text) = 0;
    virtual void setExtraText2(juce::String text) = 0;
    virtual void setConverter(ValueConverter* converter) = 0; // may be null
    virtual void setModifier(ValueModifier* modifier) = 0;    // may be null
    virtual void setFlag(bool flag) = 0;
};

} // namespace vynControllableAPI
