#pragma once

// An object that exposes named parameters. Clients find a parameter by its
// exact name (case included) and then read or set its values.

#include "controllable/api/Parameter.h"

namespace vynControllableAPI
{

class Controllable : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Controllable>;

    // Shared by reference count, never copied or moved: a defaulted
    // assignment would also assign the virtual reference-counted base once per
    // path to it.
    Controllable() = default;
    Controllable (const Controllable&) = delete;
    Controllable& operator= (const Controllable&) = delete;

    // The controllable's own array, not a copy.
    virtual juce::ReferenceCountedArray<Parameter>* getParameters() = 0;
    // The first parameter with exactly this name (borrowed), or null.
    virtual Parameter* getParameter(const juce::String& name) = 0;
    // A diagnostic text listing every parameter with its value.
    virtual juce::String describe() = 0;
};

} // namespace vynControllableAPI
