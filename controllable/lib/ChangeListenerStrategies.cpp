/*
 * Notifies the owning parameter at once, or records a change and notifies when the strategy is
 * destroyed.
 */
#include "controllable/lib/ChangeListenerStrategies.h"

namespace vynControllableLib
{

void InformOnChangeStrategy::changed()
{
    owner->notifyChange(0, false);
}

} // namespace vynControllableLib

PostponingChangeListenerStrategy::~PostponingChangeListenerStrategy()
{
    // Nothing is sent when no change was recorded or the parameter pointer is already null.
    if (changePending && parameter != nullptr)
        parameter->notifyChange(0, false);
    parameter = nullptr;
}
