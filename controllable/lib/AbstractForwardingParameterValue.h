#pragma once

// The side of a forwarding value that follows its target: a value of another
// parameter that this value mirrors. Reading pulls the target's user value
// into this value's raw value; a change of the target's parameter reaches
// this value as a normal (message-thread) listener and makes this value's
// own parameter notify. The target's parameter must outlive this value.

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/api/ValueModifier.h"

#include <cmath>

namespace vynControllableLib
{

template <typename T>
class AbstractForwardingParameterValue : public vynControllableAPI::ParameterChangeListener
{
public:
    using Parameter = vynControllableAPI::Parameter;
    using ParameterValue = vynControllableAPI::ParameterValue;

    // Counts the target; the final class registers as the target owner's listener.
    explicit AbstractForwardingParameterValue(ParameterValue* targetValue)
        : target(targetValue)
    {
        jassert(target != nullptr);
    }

    ~AbstractForwardingParameterValue() override
    {
        if (auto* targetOwner = target->getOwner())
            targetOwner->removeListener(this, false);
    }

    void parameterChanged(Parameter::Ptr parameter) override
    {
        if (parameter.get() != target->getOwner())
            return;
        const bool changed = pullFromTarget(true);
        if (changed || notifiesWithoutChange())
            if (auto* ownOwner = getOwner())
                ownOwner->notifyChange(0, false);
    }

    // Brings the target's state into this value; true when the raw value
    // changed. An undefined target makes this value undefined once, not at
    // every read, so that a listener that reads the value while being
    // notified is not notified again; NaN against NaN is no change either.
    virtual bool pullFromTarget(bool /*reading*/)
    {
        if (target->isUndefined())
        {
            if (!hasOwnUndefinedFlag())
                setUndefined();
            return false;
        }
        const T pulled = getTargetValue();
        if (sameForPull(pulled, getRawValue()))
        {
            if (hasOwnUndefinedFlag())
                setRawValue(pulled); // defined again; the same raw value is no change
            return false;
        }
        setRawValue(pulled);
        return true;
    }

    virtual T getRawValue() const = 0;
    virtual void setRawValue(const T& raw) = 0;
    virtual int setUndefined() = 0;
    virtual Parameter* getOwner() const = 0;

    // The target's getter and setter of kind T.
    virtual T getTargetValue() const
    {
        if constexpr (std::is_same_v<T, double>)
            return target->getDouble();
        else if constexpr (std::is_same_v<T, int>)
            return target->getInt();
        else if constexpr (std::is_same_v<T, bool>)
            return target->getBool();
        else
            return target->getString();
    }

    virtual int setTargetValue(const T& newValue)
    {
        if constexpr (std::is_same_v<T, double>)
            return target->setDouble(newValue);
        else if constexpr (std::is_same_v<T, int>)
            return target->setInt(newValue);
        else if constexpr (std::is_same_v<T, bool>)
            return target->setBool(newValue);
        else
            return target->setString(newValue);
    }

    // True when the owner's modifier leaves limits alone: then a change of
    // the target is announced even when the pulled raw value is unchanged.
    virtual bool notifiesWithoutChange() const
    {
        auto* ownOwner = getOwner();
        auto* modifier = ownOwner != nullptr ? ownOwner->getModifier() : nullptr;
        return modifier != nullptr && !modifier->appliesToLimits();
    }

    ParameterValue* getTarget() const noexcept { return target.get(); }

protected:
    // The value side's own undefined flag (not the target's).
    virtual bool hasOwnUndefinedFlag() const = 0;

    ParameterValue::Ptr target;

private:
    static bool sameForPull(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan(a) && std::isnan(b));
        else
            return a == b;
    }
};

} // namespace vynControllableLib
