/*
 * Kind-independent parts of a parameter type: factories for ValueHoldingParameter and
 * ParameterValueListImpl, a shared default converter, and the asynchronous update queue. Queueing
 * and withdrawing forward to the FIFO. Start and stop keep a nesting count, so the
 * AsyncUpdateTimer is created only by the first start and destroyed only by the last stop.
 * drainAsyncQueue pops entries and notifies them while that timer runs.
 */
#include "controllable/lib/ParameterTypeImpl.h"

#include "controllable/lib/AsyncUpdateTimer.h"
#include "controllable/lib/DefaultValueConverter.h"
#include "controllable/lib/ParameterValueListImpl.h"
#include "controllable/lib/ValueHoldingParameter.h"

namespace vynControllableLib
{

ParameterTypeImpl::ParameterTypeImpl(bool isStringKind, bool isFloatKind, bool isIntKind, bool isBoolKind,
                                     bool isDynamicKind)
    : stringKind(isStringKind),
      floatKind(isFloatKind),
      intKind(isIntKind),
      boolKind(isBoolKind),
      dynamic(isDynamicKind),
      defaultConverter(new DefaultValueConverter())
{
}

ParameterTypeImpl::~ParameterTypeImpl() = default;

vynControllableAPI::ParameterDef* ParameterTypeImpl::createParameter(juce::String name)
{
    return new ValueHoldingParameter(name, this, nullptr);
}

vynControllableAPI::ParameterValueList* ParameterTypeImpl::createValueList(vynControllableAPI::Parameter* owner,
                                                                          int role)
{
    return new ParameterValueListImpl(owner, role);
}

vynControllableAPI::ValueConverter* ParameterTypeImpl::getDefaultConverter() const
{
    return defaultConverter.get();
}

bool ParameterTypeImpl::queueAsyncUpdate(vynControllableAPI::Parameter* parameter)
{
    return updateQueue.push(parameter);
}

bool ParameterTypeImpl::removeFromAsyncQueue(vynControllableAPI::Parameter* parameter)
{
    return updateQueue.removeAll(parameter);
}

void ParameterTypeImpl::clearAsyncQueue()
{
    updateQueue.clear();
}

void ParameterTypeImpl::startAsyncUpdates()
{
    // fetch_add returns the old count, so only the call taking it from 0 to 1 builds and starts
    // the timer; two starts in a row create one timer.
    if (startCount.fetch_add(1) + 1 == 1)
    {
        updateTimer = std::make_unique<AsyncUpdateTimer>(this);
        updateTimer->startTimer(updateTimer->getIntervalMs());
    }
}

void ParameterTypeImpl::stopAsyncUpdates()
{
    // A stop without a matching start is ignored, so that it cannot keep the
    // next start from creating a timer.
    int count = startCount.load();
    do
    {
        if (count <= 0)
            return;
    } while (!startCount.compare_exchange_weak(count, count - 1));

    // count holds the value before the decrement, so only the stop going from 1 to 0 removes the
    // timer.
    if (count - 1 == 0 && updateTimer != nullptr)
    {
        updateTimer->stopTimer();
        updateTimer.reset();
    }
}

bool ParameterTypeImpl::isUpdateTimerRunning() const
{
    return updateTimer != nullptr && updateTimer->isTimerRunning();
}

void ParameterTypeImpl::drainAsyncQueue()
{
    // Bounded by what waits now: producers that outpace the message thread
    // must not keep one tick going for ever and starve the other timers.
    for (int remaining = updateQueue.getNumReady(); remaining > 0 && isUpdateTimerRunning(); --remaining)
    {
        vynControllableAPI::Parameter* entry = nullptr;
        if (!updateQueue.pop(entry))
            break;

        // Null entries were withdrawn by removeAll or clear and are skipped.
        if (entry != nullptr)
            entry->notifyChange(0, true);
    }
}

} // namespace vynControllableLib
