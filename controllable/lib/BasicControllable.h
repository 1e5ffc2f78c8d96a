#pragma once

// A controllable that exposes the parameters added to it.

#include "controllable/api/ParameterDef.h"
#include "controllable/lib/AbstractControllable.h"

namespace vynControllableLib
{

class BasicControllable : public AbstractControllable
{
public:
    juce::ReferenceCountedArray<vynControllableAPI::Parameter>* getParameters() override { return &parameters; }

    // Sets the parameter's flag and appends it (counted); returns it.
    virtual vynControllableAPI::ParameterDef* addParameter(vynControllableAPI::ParameterDef* parameter, bool flag);
};

} // namespace vynControllableLib
