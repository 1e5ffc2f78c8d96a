#pragma once

// Reads and writes a value of kind T in all four kinds: the getter and
// setter of the value's own kind are getValue and setValue, every other one
// goes through the owner's converter. Also holds the clamping and
// choice-matching steps that the concrete kinds share.

#include "controllable/api/ParameterValueList.h"
#include "controllable/api/ValueConverter.h"
#include "controllable/lib/GenericParameterValue.h"

namespace vynControllableLib
{

template <typename T>
class ConvertingParameterValue : public GenericParameterValue<T>
{
public:
    using GenericParameterValue<T>::GenericParameterValue;

    // An undefined value of another kind reads as the converter's undefined
    // text; a text value reads as its stored text either way.
    juce::String getString() const override
    {
        if constexpr (std::is_same_v<T, juce::String>)
            return this->getValue();
        else
        {
            if (this->isUndefined())
                return this->converterForUse().getUndefinedText();
            return read<juce::String>();
        }
    }
    double getDouble() const override { return read<double>(); }
    int getInt() const override { return read<int>(); }
    bool getBool() const override { return read<bool>(); }

    int setString(const juce::String& newValue) override { return write(newValue); }
    int setDouble(const double& newValue) override { return write(newValue); }
    int setInt(const int& newValue) override { return write(newValue); }
    int setBool(const bool& newValue) override { return write(newValue); }

    // The getter of kind T of any value.
    static T readNative(const vynControllableAPI::ParameterValue& other)
    {
        if constexpr (std::is_same_v<T, double>)
            return other.getDouble();
        else if constexpr (std::is_same_v<T, int>)
            return other.getInt();
        else if constexpr (std::is_same_v<T, bool>)
            return other.getBool();
        else
            return other.getString();
    }

protected:
    // Lower limit first, then upper: with a minimum above the maximum the
    // maximum wins. Undefined or missing limits do not take part.
    void clampToOwnerLimits(T& user) const
    {
        if (this->owner == nullptr)
            return;
        if (auto* minimum = this->owner->getMinValue(); minimum != nullptr && !minimum->isUndefined())
            if (const T lowest = readNative(*minimum); lowest > user)
                user = lowest;
        if (auto* maximum = this->owner->getMaxValue(); maximum != nullptr && !maximum->isUndefined())
            if (const T highest = readNative(*maximum); highest < user)
                user = highest;
    }

    int mapToRaw(const T& user, T& raw) const
    {
        if (auto* modifier = this->getModifier())
            return modifier->userToRaw(const_cast<ConvertingParameterValue*>(this), user, raw);
        raw = user;
        return 0;
    }

    // Sets the choice index to the first defined choice that matches this
    // value, or -1.
    template <typename Matches>
    void searchChoiceIndex(Matches matches)
    {
        this->setChoiceIndex(-1);
        if (this->owner == nullptr)
            return;
        const vynControllableAPI::ParameterValueList::Ptr choices = this->owner->getChoices();
        if (choices == nullptr || choices->size() == 0)
            return;
        const T own = readNative(*this);
        for (int i = 0; i < choices->size(); ++i)
        {
            const auto entry = choices->get(i);
            if (entry == nullptr || entry->isUndefined())
                continue;
            if (matches(readNative(*entry), own))
            {
                this->setChoiceIndex(i);
                return;
            }
        }
    }

private:
    template <typename U>
    U read() const
    {
        if constexpr (std::is_same_v<U, T>)
            return this->getValue();
        else
        {
            U converted {};
            this->converterForUse().convert(this->getValue(), converted);
            return converted;
        }
    }

    template <typename U>
    int write(const U& newValue)
    {
        if constexpr (std::is_same_v<U, T>)
            return this->setValue(newValue);
        else
        {
            T converted {};
            if (const int code = this->converterForUse().convert(newValue, converted); code != 0)
                return code;
            return this->setValue(converted);
        }
    }
};

} // namespace vynControllableLib
