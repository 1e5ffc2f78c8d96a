/*
 * Implements the kind-independent value behaviour: reads of flags and the choice index,
 * setUndefined, kind-driven copying, replacement through the owner, and lookup of the owner's
 * converter, modifier and change strategy.
 */
#include "controllable/lib/AbstractParameterValue.h"

#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/lib/DefaultValueConverter.h"

namespace vynControllableLib
{

AbstractParameterValue::AbstractParameterValue(Parameter* valueOwner, int valueRole)
    : owner(valueOwner), role(valueRole)
{
}

bool AbstractParameterValue::isUndefined() const
{
    return undefined;
}

int AbstractParameterValue::getChoiceIndex() const
{
    // Relaxed order: the index is a lone number that no other data depends on.
    return choiceIndex.load(std::memory_order_relaxed);
}

void AbstractParameterValue::setChoiceIndex(int index) noexcept
{
    choiceIndex.store(index, std::memory_order_relaxed);
}

int AbstractParameterValue::setUndefined()
{
    // Reports to the strategy even when the value was already undefined, and always returns 0.
    undefined = true;
    tellChangeStrategy();
    return 0;
}

int AbstractParameterValue::copyFrom(const ParameterValue& other)
{
    // Without an owner or type nothing is written and 1 is returned.
    if (owner == nullptr)
        return 1;
    const vynControllableAPI::ParameterType::Ptr type = owner->getType();
    if (type == nullptr)
        return 1;

    // Done before the undefined check, so an undefined source still passes on its choice index.
    if (auto* choices = owner->getChoices(); choices != nullptr && choices->size() > 0)
        setChoiceIndex(other.getChoiceIndex());

    if (other.isUndefined())
        return setUndefined();

    // The kind comes from this value's owner, so the source is read through the matching getter:
    // copying an int value of 3 into a float value calls setDouble with other.getDouble().
    if (type->isFloat())
        return setDouble(other.getDouble());
    if (type->isString())
        return setString(other.getString());
    if (type->isInt())
        return setInt(other.getInt());
    if (type->isBool())
        return setBool(other.getBool());
    return 1;
}

int AbstractParameterValue::replaceWith(ParameterValue* replacement)
{
    // Without an owner the replacement is ignored, yet 0 is still returned.
    if (owner != nullptr)
        owner->replaceValue(this, replacement);
    return 0;
}

vynControllableAPI::Parameter* AbstractParameterValue::getOwner() const
{
    return owner;
}

int AbstractParameterValue::getRole() const
{
    return role;
}

vynControllableAPI::ValueConverter* AbstractParameterValue::getConverter() const
{
    return owner != nullptr ? owner->getConverter() : nullptr;
}

vynControllableAPI::ValueModifier* AbstractParameterValue::getModifier() const
{
    return owner != nullptr ? owner->getModifier() : nullptr;
}

const vynControllableAPI::ValueConverter& AbstractParameterValue::converterForUse() const
{
    if (auto* converter = getConverter())
        return *converter;
    jassertfalse; // every owner is meant to supply a converter
    // One shared instance, built on first use and held for the rest of the program.
    static const DefaultValueConverter::Ptr defaultRules = new DefaultValueConverter();
    return *defaultRules;
}

void AbstractParameterValue::tellChangeStrategy()
{
    if (owner == nullptr)
        return;
    if (auto* strategy = owner->getChangeStrategy())
        strategy->changed();
}

} // namespace vynControllableLib
