/*
 * Passes every kind through unchanged in both directions and returns 0. Subclasses override only
 * the kinds they map. appliesTo decides for each value whether mapping happens, and leaves
 * minimums and maximums to appliesToLimits.
 */
#include "controllable/lib/ValueModifierImpl.h"

#include "controllable/api/ParameterValue.h"

namespace vynControllableLib
{

int ValueModifierImpl::rawToUser(ParameterValue*, const bool& in, bool& out) const { out = in; return 0; }
int ValueModifierImpl::rawToUser(ParameterValue*, const int& in, int& out) const { out = in; return 0; }
int ValueModifierImpl::rawToUser(ParameterValue*, const juce::String& in, juce::String& out) const { out = in; return 0; }
int ValueModifierImpl::rawToUser(ParameterValue*, const double& in, double& out) const { out = in; return 0; }

int ValueModifierImpl::userToRaw(ParameterValue*, const bool& in, bool& out) const { out = in; return 0; }
int ValueModifierImpl::userToRaw(ParameterValue*, const int& in, int& out) const { out = in; return 0; }
int ValueModifierImpl::userToRaw(ParameterValue*, const juce::String& in, juce::String& out) const { out = in; return 0; }
int ValueModifierImpl::userToRaw(ParameterValue*, const double& in, double& out) const { out = in; return 0; }

bool ValueModifierImpl::appliesTo(ParameterValue* value) const
{
    if (value != nullptr)
    {
        // A null value is mapped like any ordinary value. Here appliesToLimits answers true, so
        // every value is mapped unless a subclass answers false for limits.
        const int role = value->getRole();
        if (role == vynControllableAPI::roleMinimum || role == vynControllableAPI::roleMaximum)
            return appliesToLimits();
    }
    return true;
}

bool ValueModifierImpl::appliesToLimits() const
{
    return true;
}

} // namespace vynControllableLib
