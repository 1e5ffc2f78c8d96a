#include "controllable/lib/ChangePostponer.h"

#include "controllable/lib/ChangeListenerStrategies.h"

namespace vynControllableLib
{

ChangePostponer::~ChangePostponer()
{
    restore();
}

void ChangePostponer::postpone(vynControllableAPI::ParameterDef::Ptr parameter)
{
    if (parameter == nullptr)
        return;

    savedStrategies.add(parameter->getChangeStrategy());
    parameter->setChangeStrategy(new PostponingChangeListenerStrategy(parameter.get()));
    parameters.add(parameter);
}

void ChangePostponer::restore()
{
    juce::ReferenceCountedArray<vynControllableAPI::ChangeListenerStrategy> postponing;

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto parameter = parameters.getUnchecked(i);
        postponing.add(parameter->getChangeStrategy());
        parameter->setChangeStrategy(savedStrategies.getUnchecked(i).get());
    }

    parameters.clear();
    savedStrategies.clear();

    // Released from the last to the first; each postponing strategy that
    // recorded a change notifies its parameter as it goes.
    postponing.clear();
}

} // namespace vynControllableLib
