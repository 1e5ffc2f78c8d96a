#pragma once

// Binds one parameter to one parameter index of an audio processor: hands
// the host new values as numbers between 0 and 1, and writes the host's
// automation back into the parameter's stored value.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class AutomationHandle : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationHandle>;

    AutomationHandle() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(AutomationHandle)

    virtual void beginGesture() = 0;
    virtual void endGesture() = 0;
    virtual void setBool(bool newValue) = 0;
    virtual void setInt(const int& newValue) = 0;
    virtual void setDouble(const double& newValue) = 0;
    virtual float getNormalizedValue() const = 0;   // 0 ... 1
    virtual float getNormalizedDefault() const = 0; // 0 ... 1
    // For the processor's (audio) thread.
    virtual void setFromHost(const float& normalized) = 0;
    virtual Parameter* getParameter() const = 0;
    virtual juce::String getName() const = 0;
};

} // namespace vynControllableAPI
