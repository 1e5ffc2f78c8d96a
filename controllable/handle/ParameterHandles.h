#pragma once

// Typed views on a whole parameter, and the param-def handles that the code
// defining a parameter keeps: wrappers on its default, value, maximum and
// minimum, its choices, and for numbers a direct pointer to the stored value.
//
// A handle counts its parameter; each wrapper counts its value or list. A
// handle over a missing parameter (null) reads zeros and writes nothing.

#include "controllable/api/ParameterDef.h"
#include "controllable/api/ParameterType.h"
#include "controllable/handle/ListValueWrappers.h"
#include "controllable/handle/ValueWrappers.h"
#include "controllable/lib/GenericParameterValue.h"

namespace vynControllableHandle
{

template <typename T, typename W>
class AbstractParameterHandle
{
public:
    explicit AbstractParameterHandle(vynControllableAPI::Parameter* viewed) : parameter(viewed) {}
    virtual ~AbstractParameterHandle() = default;

    virtual T getValue() const = 0;
    virtual W getValueListEntry(int index) const = 0;
    virtual void setValue(T newValue) = 0;

protected:
    vynControllableAPI::ParameterValue* currentValue() const
    {
        return parameter != nullptr ? parameter->getValue() : nullptr;
    }
    vynControllableAPI::ParameterValueList* valueList() const
    {
        return parameter != nullptr ? parameter->getValueList() : nullptr;
    }

    vynControllableAPI::Parameter::Ptr parameter;
};

class FloatParameterHandle : public AbstractParameterHandle<double, FloatListValueWrapper>
{
public:
    using AbstractParameterHandle::AbstractParameterHandle;

    double getValue() const override { return FloatValueWrapper(currentValue(), false).get(); }
    FloatListValueWrapper getValueListEntry(int index) const override { return {valueList(), index}; }
    void setValue(double newValue) override
    {
        if (auto* v = currentValue())
            v->setDouble(newValue);
    }
};

class StringParameterHandle : public AbstractParameterHandle<juce::String, StringListValueWrapper>
{
public:
    using AbstractParameterHandle::AbstractParameterHandle;

    juce::String getValue() const override { return StringValueWrapper(currentValue(), false).get(); }
    StringListValueWrapper getValueListEntry(int index) const override { return {valueList(), index}; }
    void setValue(juce::String newValue) override
    {
        if (auto* v = currentValue())
            v->setString(newValue);
    }

    juce::String get() const { return getValue(); }
};

class IntParameterHandle : public AbstractParameterHandle<int, IntListValueWrapper>
{
public:
    using AbstractParameterHandle::AbstractParameterHandle;

    int getValue() const override { return IntValueWrapper(currentValue(), false).get(); }
    IntListValueWrapper getValueListEntry(int index) const override { return {valueList(), index}; }
    void setValue(int newValue) override
    {
        if (auto* v = currentValue())
            v->setInt(newValue);
    }
};

//==============================================================================
class AbstractParamDefHandle
{
public:
    explicit AbstractParamDefHandle(vynControllableAPI::ParameterDef* definition) : def(definition) {}

    // Through this the owner registers listeners and sets the flag, the
    // converter and the modifier. Not counted here: the handle's parameter
    // handle counts the same object.
    vynControllableAPI::ParameterDef* def;
};

// The stored number inside a parameter's current value object, for owners
// that read or write it without conversion, limits or notification (they
// notify themselves). It is handed out only while that value object is still
// the parameter's current value: after a replace or forwardTo of the value,
// and for dynamic types, rawValue() is null. Access the number through
// vynControllableLib::relaxedLoad / relaxedStore, since other threads share it.
template <typename T>
class RawValuePointer
{
public:
    explicit RawValuePointer(vynControllableAPI::Parameter* def)
    {
        if (def == nullptr)
            return;
        auto* type = def->getType();
        if (type == nullptr || type->isDynamic())
            return;
        if (auto* generic = dynamic_cast<vynControllableLib::GenericParameterValue<T>*>(def->getValue()))
        {
            source = def->getValue();
            address = generic->getRawValueAddress();
        }
    }

    T* get(const vynControllableAPI::Parameter* def) const
    {
        return address != nullptr && def != nullptr && def->getValue() == source.get() ? address : nullptr;
    }

private:
    // Counted, so that the address can never be reused by another object
    // while this compares against it.
    vynControllableAPI::ParameterValue::Ptr source;
    T* address = nullptr;
};

class FloatParamDefHandle : public AbstractParamDefHandle, public FloatParameterHandle
{
public:
    explicit FloatParamDefHandle(vynControllableAPI::ParameterDef* definition);

    // The stored double of the current value, or null (see RawValuePointer).
    double* rawValue() const { return raw.get(def); }

    FloatValueWrapper defaultValue;
    FloatValueWrapper value;
    FloatValueWrapper maxValue;
    FloatValueWrapper minValue;
    FloatChoicesWrapper choices;

private:
    RawValuePointer<double> raw;
};

class StringParamDefHandle : public AbstractParamDefHandle, public StringParameterHandle
{
public:
    explicit StringParamDefHandle(vynControllableAPI::ParameterDef* definition);

    StringValueWrapper defaultValue;
    StringValueWrapper value;
    StringValueWrapper maxValue;
    StringValueWrapper minValue;
    StringChoicesWrapper choices;
};

class IntParamDefHandle : public AbstractParamDefHandle, public IntParameterHandle
{
public:
    explicit IntParamDefHandle(vynControllableAPI::ParameterDef* definition);

    // The stored int of the current value, or null (see RawValuePointer).
    int* rawValue() const { return raw.get(def); }

    IntValueWrapper defaultValue;
    IntValueWrapper value;
    IntValueWrapper maxValue;
    IntValueWrapper minValue;
    IntChoicesWrapper choices;

private:
    RawValuePointer<int> raw;
};

} // namespace vynControllableHandle
