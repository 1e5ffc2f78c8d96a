#pragma once

// Receives a parameter's change notifications. Not reference counted: a
// listener removes itself from every parameter before it is destroyed.

#include "controllable/api/Parameter.h"

namespace vynControllableAPI
{

class ParameterChangeListener
{
public:
    virtual ~ParameterChangeListener() = default;
    // The parameter is counted for the duration of the call.
    virtual void parameterChanged(Parameter::Ptr parameter) = 0;
};

} // namespace vynControllableAPI
