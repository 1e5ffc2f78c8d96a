#pragma once

// Postpones the change notifications of parameters for as long as it is in
// force: each postponed parameter notifies at most once, when restore runs
// (or the postponer goes out of scope), after every parameter has its own
// strategy back, in the reverse order of postponement.

#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/ParameterDef.h"

namespace vynControllableLib
{

class ChangePostponer
{
public:
    ChangePostponer() = default;
    ~ChangePostponer();

    void postpone(vynControllableAPI::ParameterDef::Ptr parameter);
    void restore();

private:
    juce::ReferenceCountedArray<vynControllableAPI::ParameterDef> parameters;
    juce::ReferenceCountedArray<vynControllableAPI::ChangeListenerStrategy> savedStrategies;

    JUCE_DECLARE_NON_COPYABLE(ChangePostponer)
};

} // namespace vynControllableLib
