#pragma once

// What a parameter does when one of its values has changed its stored value:
// notify the listeners at once, or only record the change for later.

#include "controllable/api/ControllableTypes.h"

namespace vynControllableAPI
{

class ChangeListenerStrategy : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChangeListenerStrategy>;

    ChangeListenerStrategy() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(ChangeListenerStrategy)

    virtual void changed() = 0;
};

} // namespace vynControllableAPI
