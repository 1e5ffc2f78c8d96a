#include "controllable/lib/AbstractControllable.h"

#include "controllable/api/ParameterValue.h"

#include <juce_events/juce_events.h>

namespace vynControllableLib
{

AbstractControllable::~AbstractControllable()
{
    releaseParameters();
}

vynControllableAPI::Parameter* AbstractControllable::getParameter(const juce::String& name)
{
    if (auto* all = getParameters())
        for (auto* parameter : *all)
            if (parameter != nullptr && parameter->getName() == name)
                return parameter;

    return nullptr;
}

juce::String AbstractControllable::describe()
{
    juce::ReferenceCountedArray<vynControllableAPI::Parameter> all;
    if (auto* own = getParameters())
        all = *own;

    juce::String text = "controllable defines " + juce::String(all.size()) + " parameters:\n";
    for (auto* parameter : all)
    {
        auto* value = parameter->getValue();
        text << parameter->getName() << "=" << (value != nullptr ? value->getString() : juce::String()) << "\n";
    }
    return text;
}

void AbstractControllable::releaseParameters()
{
    bool listened = false;
    for (auto* parameter : parameters)
    {
        if (parameter != nullptr && parameter->hasListeners())
        {
            listened = true;
            break;
        }
    }

    if (!listened || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        parameters.clear();
        return;
    }

    // Off the message thread the drain may still be inside one of these
    // parameters when the lock cannot be had; the application destroys its
    // controllables on the message thread.
    jassert(juce::MessageManager::existsAndIsCurrentThread());

    // Ends its wait when this juce::Thread is asked to exit; the parameters
    // are then released without the lock.
    const juce::MessageManagerLock messageManagerLock(juce::Thread::getCurrentThread());
    parameters.clear();
}

} // namespace vynControllableLib
