#include "controllable/lib/ParameterChangeListenerList.h"

namespace vynControllableAPI
{

ChangeListenerList::~ChangeListenerList() = default;

void ChangeListenerList::handleMessage(const juce::Message& message)
{
    if (auto* change = dynamic_cast<const ParameterChangeMessage*>(&message))
        callListeners(change->parameter);
}

bool ChangeListenerList::add(ParameterChangeListener* listener)
{
    if (listener == nullptr)
        return false;

    const juce::ScopedLock sl(lock);
    if (listeners.contains(listener))
        return false;

    listeners.add(listener);
    return true;
}

bool ChangeListenerList::remove(ParameterChangeListener* listener)
{
    const juce::ScopedLock sl(lock);
    const int index = listeners.indexOf(listener);
    if (index < 0)
        return false;

    listeners.remove(index);
    return true;
}

int ChangeListenerList::size() const
{
    const juce::ScopedLock sl(lock);
    return listeners.size();
}

bool ChangeListenerList::contains(ParameterChangeListener* listener) const
{
    const juce::ScopedLock sl(lock);
    return listeners.contains(listener);
}

void ChangeListenerList::callListeners(Parameter* p)
{
    Parameter::Ptr keepAlive;

    {
        const juce::ScopedLock sl(lock);
        messagePending = false;

        // Counted only when someone will be called and somebody counts it
        // already: an object under construction or destruction has a count
        // of 0, and counting it here would delete it when the walk ends.
        if (listeners.size() > 0 && p != nullptr && p->getReferenceCount() > 0)
            keepAlive = p;

        int i = listeners.size() - 1;
        while (i >= 0)
        {
            auto* listener = listeners.getUnchecked(i);
            {
                const juce::ScopedUnlock su(lock);
                listener->parameterChanged(keepAlive);
            }
            i = juce::jmin(listeners.size(), i) - 1;
        }
    }

    // When this drops the last reference the parameter, and this list with
    // it, are destroyed: nothing of this object may be touched afterwards.
    keepAlive = nullptr;
}

void ChangeListenerList::postChange(Parameter* p)
{
    const juce::ScopedLock sl(lock);
    if (!messagePending && listeners.size() > 0)
    {
        postMessage(new ParameterChangeMessage(p));
        messagePending = true;
    }
}

ParameterChangeListenerList::~ParameterChangeListenerList()
{
    const juce::ScopedLock sl(lock);
    listeners.clear();
}

} // namespace vynControllableAPI
