/*
 * Creates a parameter's values and lists through its type and keeps them by counted pointer.
 * Values and lists that ask to be replaced are swapped in place. Replacing the choices makes the
 * current value and each list entry recompute their choice index before the owner is notified, and
 * the destructor withdraws queued updates before releasing anything.
 */
#include "controllable/lib/ValueHoldingParameter.h"

namespace vynControllableLib
{

ValueHoldingParameter::ValueHoldingParameter(const juce::String& parameterName,
                                             vynControllableAPI::ParameterType* parameterType,
                                             vynControllableAPI::ParameterValue* givenDefault)
    : AbstractParameter(parameterName), type(parameterType)
{
    // The order matters: each value consults the limits, choices and strategy
    // that exist by the time it is set.
    converter = type->getDefaultConverter();
    modifier = type->getDefaultModifier();
    minValue = type->createValue(this, vynControllableAPI::roleMinimum);
    maxValue = type->createValue(this, vynControllableAPI::roleMaximum);
    choices = type->createValueList(this, vynControllableAPI::roleChoice);
    // A given default is held as the very object passed in, so whoever passed it still shares it.
    defaultValue = givenDefault != nullptr ? givenDefault
                                           : type->createDefaultValue(this, vynControllableAPI::roleDefault);
    value = type->createValue(this, vynControllableAPI::roleValue);
    // The current value is a separate object created just above and filled from the default, not
    // the default itself.
    value->copyFrom(*defaultValue);
    valueList = type->createValueList(this, vynControllableAPI::roleValueListEntry);
}

ValueHoldingParameter::~ValueHoldingParameter()
{
    type->removeFromAsyncQueue(this);

    choices = nullptr;
    maxValue = nullptr;
    minValue = nullptr;
    defaultValue = nullptr;
    valueList = nullptr;
    value = nullptr;
    modifier = nullptr;
    converter = nullptr;
    // type last, by the member's own destruction
}

void ValueHoldingParameter::replaceValue(vynControllableAPI::ParameterValue* oldValue,
                                         vynControllableAPI::ParameterValue* newValue)
{
    // Fields are checked in this order and only the first match is replaced: if one object is both
    // value and default, only value changes.
    for (auto* field : {&value, &minValue, &maxValue, &defaultValue})
    {
        if (field->get() == oldValue)
        {
            *field = newValue;
            break;
        }
    }

    notifyChange(0, false);
}

void ValueHoldingParameter::replaceValueList(vynControllableAPI::ParameterValueList* oldList,
                                             vynControllableAPI::ParameterValueList* newList)
{
    if (oldList == valueList.get())
    {
        valueList = newList;
    }
    else if (oldList == choices.get())
    {
        choices = newList;

        // The new choices may place or hold entries differently, so the current value and every
        // non-null list entry look up their index again. A null value or list is skipped.
        if (value != nullptr)
            value->updateChoiceIndex();
        if (valueList != nullptr)
            for (auto* entry : valueList->getArray())
                if (entry != nullptr)
                    entry->updateChoiceIndex();
    }

    notifyChange(0, false);
}

void ValueHoldingParameter::setConverter(vynControllableAPI::ValueConverter* newConverter)
{
    // Assigning only on change leaves an identical converter untouched; neither setter sends a
    // notification.
    if (newConverter != converter.get())
        converter = newConverter;
}

void ValueHoldingParameter::setModifier(vynControllableAPI::ValueModifier* newModifier)
{
    if (newModifier != modifier.get())
        modifier = newModifier;
}

} // namespace vynControllableLib
