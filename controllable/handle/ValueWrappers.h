#pragma once

// Typed views on one value object of a parameter (its current value, default
// or a limit), so that the code that owns a parameter reads and writes it as
// a double, a text or an int. A wrapper counts the value it views. A wrapper
// over nothing (null) reads as the kind's zero and ignores writes.
//
// No locks: use a wrapper on its owner's thread.

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterValue.h"

#include <type_traits>

namespace vynControllableHandle
{

class ValueWrapper
{
public:
    virtual ~ValueWrapper() = default;
    // The viewed value (borrowed), or null.
    virtual vynControllableAPI::ParameterValue* getParameterValue() const = 0;
};

template <typename T>
class AbstractValueWrapper : public ValueWrapper
{
public:
    // isDefault: the viewed value is a parameter's default, and every set
    // also sets that parameter's current value.
    AbstractValueWrapper(vynControllableAPI::ParameterValue* viewed, bool isDefaultValue)
        : value(viewed), isDefault(isDefaultValue)
    {
    }

    vynControllableAPI::ParameterValue* getParameterValue() const override { return value.get(); }

    virtual T get() const = 0;

    // Writes x through the value's converter, limits and modifier; on a
    // default-value wrapper the owner's current value follows.
    void set(const T& x)
    {
        if (value == nullptr)
        {
            jassertfalse; // a wrapper over nothing
            return;
        }

        // Counted: writing may run listeners that drop the owner's reference.
        const vynControllableAPI::ParameterValue::Ptr viewed = value;
        setOn(*viewed, x);

        if (isDefault)
            if (auto* owner = viewed->getOwner())
                if (auto* current = owner->getValue())
                    setOn(*current, x);
    }

    // Puts newValue in the viewed value's place in its owner, then views it.
    void replace(vynControllableAPI::ParameterValue* newValue)
    {
        const vynControllableAPI::ParameterValue::Ptr keep(newValue);
        if (value != nullptr)
            value->replaceWith(newValue);
        value = newValue;
    }

protected:
    static int setOn(vynControllableAPI::ParameterValue& target, const T& x)
    {
        if constexpr (std::is_same_v<T, double>)
            return target.setDouble(x);
        else if constexpr (std::is_same_v<T, int>)
            return target.setInt(x);
        else
            return target.setString(x);
    }

    vynControllableAPI::ParameterValue::Ptr value;
    bool isDefault;
};

class FloatValueWrapper : public AbstractValueWrapper<double>
{
public:
    using AbstractValueWrapper::AbstractValueWrapper;

    double get() const override { return value != nullptr ? value->getDouble() : 0.0; }

    // Makes the viewed value follow the value that target views (of any
    // kind): a forwarding value takes its place in the owner, and this
    // wrapper views it from then on.
    void forwardTo(const ValueWrapper& target);
};

class StringValueWrapper : public AbstractValueWrapper<juce::String>
{
public:
    using AbstractValueWrapper::AbstractValueWrapper;

    juce::String get() const override { return value != nullptr ? value->getString() : juce::String(); }
};

class IntValueWrapper : public AbstractValueWrapper<int>
{
public:
    using AbstractValueWrapper::AbstractValueWrapper;

    int get() const override { return value != nullptr ? value->getInt() : 0; }
};

} // namespace vynControllableHandle
