#pragma once

// What the four forwarding values share. A forwarding value mirrors a value
// of another parameter (its target). Reading pulls the target's user value
// and shows it through this value's own modifier; writing clamps to this
// value's owner's limits, maps through its modifier and pushes the result to
// the target, whose own converter, limits and modifier then apply as well.
// Chains may run through several forwarding values and across kinds.

#include "controllable/lib/AbstractForwardingParameterValue.h"
#include "controllable/lib/GenericParameterValue.h"

namespace vynControllableLib
{

// PlainValue is the plain value class of kind T.
template <class PlainValue, typename T>
class ForwardingParameterValue : public PlainValue, public AbstractForwardingParameterValue<T>
{
public:
    using Parameter = vynControllableAPI::Parameter;
    using ParameterValue = vynControllableAPI::ParameterValue;

    // Takes the target's role and listens to the target's parameter. Nothing
    // is pulled until the first read.
    ForwardingParameterValue(Parameter* owner, ParameterValue* targetValue)
        : PlainValue(owner, 0), AbstractForwardingParameterValue<T>(targetValue)
    {
        // Nothing pulled yet: the own flag tracks what the last pull saw.
        this->undefined = false;
        if (auto* targetOwner = targetValue->getOwner())
            targetOwner->addListener(this, false);
        this->role = targetValue->getRole();
    }

    bool isUndefined() const override { return this->target->isUndefined(); }

    T getValue() const override
    {
        // Reading refreshes the mirrored state; the object is never const itself.
        const_cast<ForwardingParameterValue*>(this)->pullFromTarget(true);
        return GenericParameterValue<T>::getValue();
    }

    int setValue(const T& newValue) override
    {
        T raw {};
        if (const int code = this->constrain(newValue, raw); code != 0)
            return code;
        const int code = this->setTargetValue(raw);
        this->pullFromTarget(false);
        return code;
    }

    T getRawValue() const override { return GenericParameterValue<T>::getRawValue(); }
    void setRawValue(const T& raw) override { GenericParameterValue<T>::setRawValue(raw); }
    int setUndefined() override { return AbstractParameterValue::setUndefined(); }
    Parameter* getOwner() const override { return AbstractParameterValue::getOwner(); }

protected:
    bool hasOwnUndefinedFlag() const override { return this->undefined; }
};

} // namespace vynControllableLib
