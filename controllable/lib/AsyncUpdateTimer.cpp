/*
 * Calls the owning type's drainAsyncQueue on each tick; the destructor stops the timer so no tick
 * reaches its owner afterwards.
 */
#include "controllable/lib/AsyncUpdateTimer.h"

#include "controllable/lib/ParameterTypeImpl.h"

namespace vynControllableLib
{

AsyncUpdateTimer::AsyncUpdateTimer(ParameterTypeImpl* timerOwner, int interval)
    : owner(timerOwner), intervalMs(interval)
{
}

AsyncUpdateTimer::~AsyncUpdateTimer()
{
    stopTimer();
}

void AsyncUpdateTimer::timerCallback()
{
    owner->drainAsyncQueue();
}

} // namespace vynControllableLib
