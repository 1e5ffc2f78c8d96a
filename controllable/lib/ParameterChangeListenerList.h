#pragma once

// The listener lists of a parameter. A list keeps its listeners sorted by
// address and calls them from the highest to the lowest with its lock
// released around every call, so a listener may add or remove listeners
// (itself included) or change the parameter again. Contract: a listener is
// removed on the thread that calls it (the message thread for normal
// listeners) before it is destroyed.
//
// postChange defers one call of the listeners to the message thread; a
// message still in flight to a destroyed list is dropped by JUCE.

#include "controllable/api/ParameterChangeListener.h"

#include <juce_events/juce_events.h>

namespace vynControllableAPI
{

class ParameterChangeMessage : public juce::Message
{
public:
    explicit ParameterChangeMessage(Parameter* changed) : parameter(changed) {}
    Parameter* parameter;   // not counted
};

class ChangeListenerList : public juce::MessageListener
{
public:
    ChangeListenerList() = default;
    ~ChangeListenerList() override;

    void handleMessage(const juce::Message& message) override;

    // Inserts a non-null listener that is not yet present; true when inserted.
    bool add(ParameterChangeListener* listener);
    // Removes a present listener; true when removed.
    bool remove(ParameterChangeListener* listener);
    int size() const;
    bool contains(ParameterChangeListener* listener) const;

    // Calls every listener with p, on the calling thread. p is kept alive for
    // the whole walk, so a listener may drop the last other reference to it.
    void callListeners(Parameter* p);
    // Posts one call of the listeners to the message thread, unless one is
    // pending or the list is empty.
    void postChange(Parameter* p);

protected:
    juce::SortedSet<ParameterChangeListener*> listeners;
    juce::CriticalSection lock;
    bool messagePending = false;

    JUCE_DECLARE_NON_COPYABLE(ChangeListenerList)
};

class ParameterChangeListenerList : public ChangeListenerList
{
public:
    explicit ParameterChangeListenerList(Parameter* listOwner) : owner(listOwner) {}
    ~ParameterChangeListenerList() override;

    virtual void listenersChanged() {}

    Parameter* getOwner() const noexcept { return owner; }

private:
    Parameter* owner;   // the parameter whose list this is; not counted
};

} // namespace vynControllableAPI
