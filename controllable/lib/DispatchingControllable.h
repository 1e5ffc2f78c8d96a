#pragma once

// A controllable that exposes, through delegating parameters, the parameters
// of a set of target controllables, chosen by a forwarding strategy. The
// forwarded parameters are built at the first getParameters or getParameter
// call and never rebuilt: a new set of targets needs a new dispatching
// controllable. That first call must not race with another call.

#include "controllable/api/ParameterDef.h"
#include "controllable/lib/AbstractControllable.h"
#include "controllable/lib/ForwardingStrategies.h"
#include "controllable/lib/TargetProvider.h"

namespace vynControllableLib
{

class DispatchingControllable : public AbstractControllable
{
public:
    // provider is not counted and must outlive this controllable; strategy is.
    DispatchingControllable(TargetProvider* provider, ForwardingStrategy* forwardingStrategy);
    ~DispatchingControllable() override;

    juce::ReferenceCountedArray<vynControllableAPI::Parameter>* getParameters() override;

    // Own parameters added before the first lookup come before the forwarded ones.
    virtual vynControllableAPI::ParameterDef* addParameter(vynControllableAPI::ParameterDef* parameter, bool flag);

private:
    ForwardingStrategy::Ptr strategy;
    TargetProvider* targetProvider;
    int addedCount = 0;
};

} // namespace vynControllableLib
