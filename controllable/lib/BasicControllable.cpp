/*
 * Sets the flag of each parameter added to the controllable and appends it to the array the
 * controllable exposes.
 */
#include "controllable/lib/BasicControllable.h"

namespace vynControllableLib
{

vynControllableAPI::ParameterDef* BasicControllable::addParameter(vynControllableAPI::ParameterDef* parameter,
                                                                  bool flag)
{
    // A null parameter is neither flagged nor added.
    if (parameter == nullptr)
        return nullptr;

    parameter->setFlag(flag);
    parameters.add(parameter);
    return parameter;
}

} // namespace vynControllableLib
