/*
 * Four kind-specific type classes that create their kind's values and defaults, plus the eight
 * global type objects and the functions that start or stop all their update timers together. A
 * default value is created like any other value and then given the kind's zero through its typed
 * setter while a CountedWhileBuilt guard is in scope. The bool type also seeds each new parameter
 * with its choices and limits.
 */
#include "controllable/lib/ParameterTypes.h"

#include "controllable/lib/BoolParameterValue.h"
#include "controllable/lib/CountedWhileBuilt.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/IntParameterValue.h"
#include "controllable/lib/StringParameterValue.h"

#include <array>

namespace vynControllableLib
{

namespace
{
// The kind's zero set through the typed setter, so the default is defined.
template <typename Setter>
vynControllableAPI::ParameterValue* makeDefined(vynControllableAPI::ParameterValue* value, Setter&& set)
{
    // The guard stays in scope across the setter call and ends just before the value is returned.
    const CountedWhileBuilt guard(value);
    set(*value);
    return value;
}
} // namespace

ParameterTypeFloat::ParameterTypeFloat(bool isDynamicKind)
    : ParameterTypeImpl(false, true, false, false, isDynamicKind)
{
}

vynControllableAPI::ParameterValue* ParameterTypeFloat::createValue(vynControllableAPI::Parameter* owner, int role)
{
    return new FloatParameterValue(owner, role);
}

vynControllableAPI::ParameterValue* ParameterTypeFloat::createDefaultValue(vynControllableAPI::Parameter* owner,
                                                                          int role)
{
    // The zeros are 0.0 for floats, the empty juce::String for strings, 0 for ints and false for
    // bools.
    return makeDefined(createValue(owner, role), [](auto& v) { v.setDouble(0.0); });
}

ParameterTypeString::ParameterTypeString(bool isDynamicKind)
    : ParameterTypeImpl(true, false, false, false, isDynamicKind)
{
}

vynControllableAPI::ParameterValue* ParameterTypeString::createValue(vynControllableAPI::Parameter* owner, int role)
{
    return new StringParameterValue(owner, role);
}

vynControllableAPI::ParameterValue* ParameterTypeString::createDefaultValue(vynControllableAPI::Parameter* owner,
                                                                           int role)
{
    return makeDefined(createValue(owner, role), [](auto& v) { v.setString(juce::String()); });
}

ParameterTypeInt::ParameterTypeInt(bool isDynamicKind)
    : ParameterTypeImpl(false, false, true, false, isDynamicKind)
{
}

vynControllableAPI::ParameterValue* ParameterTypeInt::createValue(vynControllableAPI::Parameter* owner, int role)
{
    return new IntParameterValue(owner, role);
}

vynControllableAPI::ParameterValue* ParameterTypeInt::createDefaultValue(vynControllableAPI::Parameter* owner,
                                                                        int role)
{
    return makeDefined(createValue(owner, role), [](auto& v) { v.setInt(0); });
}

ParameterTypeBool::ParameterTypeBool(bool isDynamicKind)
    : ParameterTypeImpl(false, false, false, true, isDynamicKind)
{
}

vynControllableAPI::ParameterDef* ParameterTypeBool::createParameter(juce::String name)
{
    // The base builds a ValueHoldingParameter of this type, and the bool seeding below runs while
    // the guard holds it.
    auto* parameter = ParameterTypeImpl::createParameter(name);

    const CountedWhileBuilt guard(parameter);
    // false is added before true, so the choice list holds them in that order.
    parameter->getChoices()->addBool(false);
    parameter->getChoices()->addBool(true);
    parameter->getMinValue()->setBool(false);
    parameter->getMaxValue()->setBool(true);
    return parameter;
}

vynControllableAPI::ParameterValue* ParameterTypeBool::createValue(vynControllableAPI::Parameter* owner, int role)
{
    return new BoolParameterValue(owner, role);
}

vynControllableAPI::ParameterValue* ParameterTypeBool::createDefaultValue(vynControllableAPI::Parameter* owner,
                                                                         int role)
{
    return makeDefined(createValue(owner, role), [](auto& v) { v.setBool(false); });
}

// Created in this order before main and released in the reverse order at exit.
ParameterTypeImpl::Ptr floatType{new ParameterTypeFloat(false)};
ParameterTypeImpl::Ptr stringType{new ParameterTypeString(false)};
ParameterTypeImpl::Ptr intType{new ParameterTypeInt(false)};
ParameterTypeImpl::Ptr boolType{new ParameterTypeBool(false)};
// These four use the same classes with isDynamicKind true; createValue ignores the flag, so only
// isDynamic() tells them apart from the first four.
ParameterTypeImpl::Ptr dynamicFloatType{new ParameterTypeFloat(true)};
ParameterTypeImpl::Ptr dynamicStringType{new ParameterTypeString(true)};
ParameterTypeImpl::Ptr dynamicIntType{new ParameterTypeInt(true)};
ParameterTypeImpl::Ptr dynamicBoolType{new ParameterTypeBool(true)};

namespace
{
// The array is built from the globals at each call, and the globals keep the references; the
// pointers here are not counted.
std::array<ParameterTypeImpl*, 8> allTypes()
{
    return {floatType.get(),        stringType.get(),        intType.get(),        boolType.get(),
            dynamicFloatType.get(), dynamicStringType.get(), dynamicIntType.get(), dynamicBoolType.get()};
}
} // namespace

void startAsyncParameterUpdates()
{
    // Each type counts its own starts, so a second startAsyncParameterUpdates only raises the
    // counts and creates no further timers.
    for (auto* type : allTypes())
        type->startAsyncUpdates();
}

void stopAsyncParameterUpdates()
{
    // A type ignores a stop that has no matching start, so an extra call leaves every count at
    // zero.
    for (auto* type : allTypes())
        type->stopAsyncUpdates();
}

} // namespace vynControllableLib
