#pragma once

// Lookup by name, the describe text and the release of the parameters that
// every controllable shares.
//
// Destruction: when any parameter has listeners, the parameters are released
// under the message-manager lock, so that the message thread is not draining
// an update queue or calling their listeners meanwhile. Destroy controllables
// on the message thread (the lock is then granted at once), or on a
// juce::Thread, whose exit request ends the wait; without a MessageManager no
// lock is taken.

#include "controllable/lib/Controllable.h"

namespace vynControllableLib
{

class AbstractControllable : public vynControllableAPI::Controllable
{
public:
    AbstractControllable() = default;
    ~AbstractControllable() override;

    vynControllableAPI::Parameter* getParameter(const juce::String& name) override;
    juce::String describe() override;

protected:
    // Releases every parameter, under the message-manager lock when one has
    // listeners. Called by the destructor; subclasses that must release
    // something first call it from their own destructor.
    void releaseParameters();

    juce::ReferenceCountedArray<vynControllableAPI::Parameter> parameters;

    JUCE_DECLARE_NON_COPYABLE(AbstractControllable)
};

} // namespace vynControllableLib
