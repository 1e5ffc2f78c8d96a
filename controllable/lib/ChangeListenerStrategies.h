#pragma once

// What a parameter does when one of its values changes: InformOnChangeStrategy
// (every parameter's own) makes it notify its listeners; the postponing
// strategy only records the change and notifies once when it goes away, so a
// run of changes (a whole list being copied) ends in one notification.

#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/ParameterDef.h"

namespace vynControllableLib
{

class AbstractChangeListenerStrategy : public vynControllableAPI::ChangeListenerStrategy
{
public:
    // owner is not counted: the parameter owns its strategy.
    explicit AbstractChangeListenerStrategy(vynControllableAPI::ParameterDef* strategyOwner) : owner(strategyOwner) {}

protected:
    vynControllableAPI::ParameterDef* owner;
};

class InformOnChangeStrategy : public AbstractChangeListenerStrategy
{
public:
    using AbstractChangeListenerStrategy::AbstractChangeListenerStrategy;
    void changed() override;
};

} // namespace vynControllableLib

class PostponingChangeListenerStrategy : public vynControllableAPI::ChangeListenerStrategy
{
public:
    explicit PostponingChangeListenerStrategy(vynControllableAPI::Parameter* postponed) : parameter(postponed) {}
    // Notifies the parameter once if a change was recorded.
    ~PostponingChangeListenerStrategy() override;

    void changed() override { changePending = true; }

private:
    vynControllableAPI::Parameter::Ptr parameter;
    bool changePending = false;
};
