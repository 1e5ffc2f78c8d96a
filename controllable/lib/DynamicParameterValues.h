#pragma once

// Values whose stored field must not be addressed directly: shortcut values
// recognise them and write nothing. They behave like the plain kinds
// otherwise.

#include "controllable/lib/BoolParameterValue.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/IntParameterValue.h"

namespace vynControllableLib
{

class DynamicFloatParameterValue : public FloatParameterValue
{
public:
    using FloatParameterValue::FloatParameterValue;
};

class DynamicIntParameterValue : public IntParameterValue
{
public:
    using IntParameterValue::IntParameterValue;
};

class DynamicBoolParameterValue : public BoolParameterValue
{
public:
    using BoolParameterValue::BoolParameterValue;
};

} // namespace vynControllableLib
