#pragma once

// The parameter that every type creates: it owns its current value, value
// list, default, minimum, maximum and choices, made by its type, and the
// converter and modifier that its values consult.

#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/api/ValueConverter.h"
#include "controllable/api/ValueModifier.h"
#include "controllable/lib/AbstractParameter.h"

namespace vynControllableLib
{

class ValueHoldingParameter : public AbstractParameter
{
public:
    // defaultValue may be null: the type then makes the kind's zero. The
    // current value starts as a copy of the default.
    ValueHoldingParameter(const juce::String& parameterName, vynControllableAPI::ParameterType* parameterType,
                          vynControllableAPI::ParameterValue* defaultValue);
    // Withdraws the parameter's queued updates before anything is released.
    ~ValueHoldingParameter() override;

    vynControllableAPI::ParameterType* getType() const override { return type.get(); }
    vynControllableAPI::ValueConverter* getConverter() const override { return converter.get(); }
    vynControllableAPI::ValueModifier* getModifier() const override { return modifier.get(); }
    vynControllableAPI::ParameterValue* getValue() const override { return value.get(); }
    vynControllableAPI::ParameterValueList* getValueList() const override { return valueList.get(); }
    vynControllableAPI::ParameterValue* getDefaultValue() const override { return defaultValue.get(); }
    vynControllableAPI::ParameterValue* getMinValue() const override { return minValue.get(); }
    vynControllableAPI::ParameterValue* getMaxValue() const override { return maxValue.get(); }
    vynControllableAPI::ParameterValueList* getChoices() const override { return choices.get(); }

    // Both notify in every case, also when old is not held here.
    void replaceValue(vynControllableAPI::ParameterValue* oldValue,
                      vynControllableAPI::ParameterValue* newValue) override;
    void replaceValueList(vynControllableAPI::ParameterValueList* oldList,
                          vynControllableAPI::ParameterValueList* newList) override;

    void setConverter(vynControllableAPI::ValueConverter* newConverter) override;
    void setModifier(vynControllableAPI::ValueModifier* newModifier) override;

private:
    vynControllableAPI::ParameterType::Ptr type;
    vynControllableAPI::ValueConverter::Ptr converter;
    vynControllableAPI::ValueModifier::Ptr modifier;
    vynControllableAPI::ParameterValue::Ptr value;
    vynControllableAPI::ParameterValueList::Ptr valueList;
    vynControllableAPI::ParameterValue::Ptr defaultValue;
    vynControllableAPI::ParameterValue::Ptr minValue;
    vynControllableAPI::ParameterValue::Ptr maxValue;
    vynControllableAPI::ParameterValueList::Ptr choices;

    JUCE_DECLARE_NON_COPYABLE(ValueHoldingParameter)
};

} // namespace vynControllableLib
