#pragma once

// A direct line from a worker thread (audio, analysis) to the field where a
// parameter's value is finally stored, through any chain of forwarding
// values, together with the modifiers met on the way. get and set touch
// only this object's fields and the chain's modifiers: no lock, no
// allocation, and a notification only when the stored value changed.
//
// A shortcut is empty (get answers zero, set writes nothing) until it is
// aimed, and stays empty when aimed at nothing, at a value whose field must
// not be addressed (a dynamic value) or at a chain that ends in another
// kind. retarget must not run while another thread is in get or set.

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/api/ValueConverter.h"
#include "controllable/api/ValueModifier.h"
#include "controllable/lib/GenericParameterValue.h"

namespace vynControllableLib
{

template <typename T>
class GenericShortcutValue
{
public:
    using Parameter = vynControllableAPI::Parameter;
    using ParameterValue = vynControllableAPI::ParameterValue;

    GenericShortcutValue() = default;
    virtual ~GenericShortcutValue() = default;

    // Follows value's chain to its stored field. Call again whenever the
    // parameter's value object may have been replaced.
    void retarget(ParameterValue* value)
    {
        values.clear();
        modifiers.clear();
        converters.clear();
        directValue = nullptr;
        setTarget(value);
        if (directValue == nullptr)
        {
            values.clear();
            modifiers.clear();
            converters.clear();
        }
        refreshChainState();
    }

    void refreshChainState()
    {
        owner = nullptr;
        hasChoices = false;
        hasModifier = false;
        if (values.isEmpty())
            return;
        owner = values.getLast()->getOwner();
        if (owner != nullptr)
            if (auto* choices = owner->getChoices())
                hasChoices = choices->size() > 0;
        for (int i = 0; i < modifiers.size(); ++i)
            hasModifier = hasModifier || modifiers.getObjectPointerUnchecked(i) != nullptr;
    }

    // The user value of the aimed-at value: the stored field mapped back
    // through the chain's modifiers, from the stored end outwards.
    T get() const
    {
        if (directValue == nullptr)
            return fallback;
        T result = relaxedLoad(*directValue);
        if (hasModifier)
            for (int i = modifiers.size(); --i >= 0;)
                if (auto* modifier = modifiers.getObjectPointerUnchecked(i))
                {
                    T user {};
                    modifier->rawToUser(values.getObjectPointerUnchecked(i), result, user);
                    result = user;
                }
        return result;
    }

    // Maps newValue through the chain's modifiers and stores it, bypassing
    // converters, limits and change strategies; the stored value's parameter
    // is notified only when the stored value changed.
    void set(T newValue)
    {
        if (directValue == nullptr)
        {
            jassertfalse; // aimed at nothing writable
            return;
        }
        if (hasModifier)
            for (int i = 0; i < modifiers.size(); ++i)
                if (auto* modifier = modifiers.getObjectPointerUnchecked(i))
                {
                    T raw {};
                    modifier->userToRaw(values.getObjectPointerUnchecked(i), newValue, raw);
                    newValue = raw;
                }
        // One writer at a time, so a plain load and store suffice (no locked
        // read-modify-write on the audio thread).
        const T previous = relaxedLoad(*directValue);
        relaxedStore(*directValue, newValue);
        const bool changed = previous != newValue; // NaN always counts as a change
        if (hasChoices)
            values.getObjectPointerUnchecked(values.size() - 1)->updateChoiceIndex();
        if (changed && owner != nullptr)
            owner->notifyChange(1, false);
    }

    // Null while empty.
    T* getDirectValue() const noexcept { return directValue; }
    // The parameter that set notifies; null while empty.
    Parameter* getOwner() const noexcept { return owner; }
    bool hasChoiceList() const noexcept { return hasChoices; }
    bool hasModifiers() const noexcept { return hasModifier; }

    // Builds the chain from value to the stored field (see retarget).
    virtual void setTarget(ParameterValue* value) = 0;

protected:
    // Walks forwarding values of kind T to the stored field of a plain value
    // of kind T; leaves directValue null for anything else.
    template <class ForwardingValue, class DynamicValue, class PlainValue>
    void followChain(ParameterValue* value)
    {
        while (auto* forwarding = dynamic_cast<ForwardingValue*>(value))
        {
            append(*forwarding);
            value = forwarding->getTarget();
        }
        if (value == nullptr || dynamic_cast<DynamicValue*>(value) != nullptr)
            return;
        if (auto* plain = dynamic_cast<PlainValue*>(value))
        {
            directValue = plain->getRawValueAddress();
            append(*plain);
        }
    }

private:
    void append(AbstractParameterValue& value)
    {
        values.add(&value);
        modifiers.add(value.getModifier());
        converters.add(value.getConverter());
    }

    T* directValue = nullptr;
    bool hasChoices = false;
    bool hasModifier = false;
    Parameter* owner = nullptr;
    juce::ReferenceCountedArray<ParameterValue> values;
    juce::ReferenceCountedArray<vynControllableAPI::ValueModifier> modifiers;
    juce::ReferenceCountedArray<vynControllableAPI::ValueConverter> converters;
    T fallback {};

    JUCE_DECLARE_NON_COPYABLE(GenericShortcutValue)
};

} // namespace vynControllableLib
