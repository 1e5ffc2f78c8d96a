#pragma once

// Everything a parameter type does that does not depend on its kind: the
// kind flags, the default converter, value lists, parameters, and the
// asynchronous update queue with its 20 ms message-thread drain. The four
// kind classes (ParameterTypes.h) add the values of their kind.

#include "controllable/api/ControllableAPI.h"
#include "controllable/lib/LockFreeParameterFifo.h"

#include <atomic>
#include <memory>

namespace vynControllableLib
{

class AsyncUpdateTimer;

class ParameterTypeImpl : public vynControllableAPI::ParameterType
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterTypeImpl>;

    // Exactly one kind flag is set; dynamic marks a type whose stored values
    // must not be addressed directly.
    ParameterTypeImpl(bool isStringKind, bool isFloatKind, bool isIntKind, bool isBoolKind, bool isDynamicKind);
    ~ParameterTypeImpl() override;

    bool isString() const override { return stringKind; }
    bool isFloat() const override { return floatKind; }
    bool isInt() const override { return intKind; }
    bool isBool() const override { return boolKind; }
    bool isDynamic() const override { return dynamic; }

    // A ValueHoldingParameter of this type with the kind's zero as default.
    vynControllableAPI::ParameterDef* createParameter(juce::String name) override;
    vynControllableAPI::ParameterValueList* createValueList(vynControllableAPI::Parameter* owner, int role) override;

    vynControllableAPI::ValueConverter* getDefaultConverter() const override;
    vynControllableAPI::ValueModifier* getDefaultModifier() const override { return nullptr; }

    //==============================================================================
    // Update queue. Queueing and withdrawing are for any thread; start, stop
    // and the drain for the message thread.
    bool queueAsyncUpdate(vynControllableAPI::Parameter* parameter) override;
    bool removeFromAsyncQueue(vynControllableAPI::Parameter* parameter) override;
    void clearAsyncQueue() override;
    void startAsyncUpdates() override;
    void stopAsyncUpdates() override;

    // Notifies the normal listeners of the entries waiting when the call
    // starts, oldest first, each once; runs only while the timer runs.
    // Entries queued during the drain wait for the next tick.
    virtual void drainAsyncQueue();

    // True between a start and its balancing stop (message thread).
    bool isUpdateTimerRunning() const;

private:
    std::unique_ptr<AsyncUpdateTimer> updateTimer;   // null while updates are stopped
    const bool stringKind, floatKind, intKind, boolKind;
    const bool dynamic;
    LockFreeParameterFifo updateQueue;
    vynControllableAPI::ValueConverter::Ptr defaultConverter;
    std::atomic<int> startCount{0};

    JUCE_DECLARE_NON_COPYABLE(ParameterTypeImpl)
};

} // namespace vynControllableLib
