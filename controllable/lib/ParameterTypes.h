#pragma once

// The four kinds of parameter type and the process's eight type objects, one
// plain and one dynamic per kind. The types exist before main runs; their
// update queues are drained only between startAsyncParameterUpdates and
// stopAsyncParameterUpdates, which the application calls first thing in its
// initialise and shutdown (message thread).

#include "controllable/lib/ParameterTypeImpl.h"

namespace vynControllableLib
{

class ParameterTypeFloat : public ParameterTypeImpl
{
public:
    explicit ParameterTypeFloat(bool isDynamicKind);
    vynControllableAPI::ParameterValue* createValue(vynControllableAPI::Parameter* owner, int role) override;
    vynControllableAPI::ParameterValue* createDefaultValue(vynControllableAPI::Parameter* owner, int role) override;
};

class ParameterTypeString : public ParameterTypeImpl
{
public:
    explicit ParameterTypeString(bool isDynamicKind);
    vynControllableAPI::ParameterValue* createValue(vynControllableAPI::Parameter* owner, int role) override;
    vynControllableAPI::ParameterValue* createDefaultValue(vynControllableAPI::Parameter* owner, int role) override;
};

class ParameterTypeInt : public ParameterTypeImpl
{
public:
    explicit ParameterTypeInt(bool isDynamicKind);
    vynControllableAPI::ParameterValue* createValue(vynControllableAPI::Parameter* owner, int role) override;
    vynControllableAPI::ParameterValue* createDefaultValue(vynControllableAPI::Parameter* owner, int role) override;
};

class ParameterTypeBool : public ParameterTypeImpl
{
public:
    explicit ParameterTypeBool(bool isDynamicKind);
    // A bool parameter starts with the choices false and true, minimum false
    // and maximum true.
    vynControllableAPI::ParameterDef* createParameter(juce::String name) override;
    vynControllableAPI::ParameterValue* createValue(vynControllableAPI::Parameter* owner, int role) override;
    vynControllableAPI::ParameterValue* createDefaultValue(vynControllableAPI::Parameter* owner, int role) override;
};

extern ParameterTypeImpl::Ptr floatType;
extern ParameterTypeImpl::Ptr stringType;
extern ParameterTypeImpl::Ptr intType;
extern ParameterTypeImpl::Ptr boolType;
extern ParameterTypeImpl::Ptr dynamicFloatType;
extern ParameterTypeImpl::Ptr dynamicStringType;
extern ParameterTypeImpl::Ptr dynamicIntType;
extern ParameterTypeImpl::Ptr dynamicBoolType;

// Start or stop the update timers of the eight types, in the order float,
// string, int, bool, then the dynamic four. Message thread; keep them balanced.
void startAsyncParameterUpdates();
void stopAsyncParameterUpdates();

} // namespace vynControllableLib
