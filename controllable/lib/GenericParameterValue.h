#pragma once

// A value that stores one raw value of kind T (double, int, bool or
// juce::String) and maps it to and from the user value through the owner's
// modifier. The raw numbers are shared with other threads (shortcut values,
// direct pointers), so every access to them is a relaxed atomic one.

#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ValueModifier.h"
#include "controllable/lib/AbstractParameterValue.h"
#include "controllable/lib/RelaxedAccess.h"

namespace vynControllableLib
{

template <typename T>
class GenericParameterValue : public AbstractParameterValue
{
public:
    GenericParameterValue(Parameter* valueOwner, int valueRole)
        : AbstractParameterValue(valueOwner, valueRole), value(zeroRawValue())
    {
    }

    // The raw value mapped by the owner's modifier (or the raw value itself).
    virtual T getValue() const
    {
        const T raw = getRawValue();
        if (auto* modifier = getModifier())
        {
            T user {};
            modifier->rawToUser(const_cast<GenericParameterValue*>(this), raw, user);
            return user;
        }
        return raw;
    }

    // Clamps and maps a user value, then stores it; a non-zero code of the
    // mapping is returned and nothing is stored.
    virtual int setValue(const T& newValue)
    {
        T raw {};
        if (const int code = constrain(newValue, raw); code != 0)
            return code;
        storeValue(raw);
        return 0;
    }

    // Clamps a user value to the owner's limits and maps it to a raw value.
    virtual int constrain(const T& in, T& out) const = 0;

    virtual void storeValue(const T& raw) { setRawValue(raw); }

    virtual T getRawValue() const { return relaxedLoad(value); }

    // Stores raw and clears the undefined flag. Only a change of the raw value
    // (NaN always counts as one) refreshes the choice index and reaches the
    // owner's change strategy.
    virtual void setRawValue(const T& raw)
    {
        const T previous = relaxedLoad(value);
        relaxedStore(value, raw);
        undefined = false;
        if (previous != raw)
        {
            updateChoiceIndex();
            tellChangeStrategy();
        }
    }

    // The field where the raw value lives, for shortcut values and direct
    // readers. Access it only through relaxedLoad / relaxedStore.
    T* getRawValueAddress() noexcept { return &value; }

private:
    static T zeroRawValue()
    {
        if constexpr (std::is_same_v<T, juce::String>)
            return juce::String(0); // the digit zero, not an empty text
        else
            return T {};
    }

    alignas(sharedFieldAlignment<T>) T value;
};

} // namespace vynControllableLib
