#pragma once

// Parameters that stand in for a parameter of another object, their target:
// they answer the target's type, flag, converter, modifier, values and lists
// (so setting their value sets the target's), and re-announce the target's
// changes to their own listeners on the message thread, since they listen to
// the target as a normal listener. Replacing values, lists, the converter or
// the modifier through them is ignored.

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/lib/AbstractParameter.h"

namespace vynControllableLib
{

class AbstractDelegatingParameter : public AbstractParameter, public vynControllableAPI::ParameterChangeListener
{
public:
    using AbstractParameter::AbstractParameter;

    // The parameter stood in for (borrowed).
    virtual vynControllableAPI::Parameter* getTarget() const = 0;

    vynControllableAPI::ParameterType* getType() const override;
    bool getFlag() const override;
    vynControllableAPI::ValueConverter* getConverter() const override;
    vynControllableAPI::ValueModifier* getModifier() const override;
    vynControllableAPI::ParameterValue* getValue() const override;
    vynControllableAPI::ParameterValueList* getValueList() const override;
    vynControllableAPI::ParameterValue* getDefaultValue() const override;
    vynControllableAPI::ParameterValue* getMinValue() const override;
    vynControllableAPI::ParameterValue* getMaxValue() const override;
    vynControllableAPI::ParameterValueList* getChoices() const override;

    void replaceValue(vynControllableAPI::ParameterValue*, vynControllableAPI::ParameterValue*) override {}
    void replaceValueList(vynControllableAPI::ParameterValueList*, vynControllableAPI::ParameterValueList*) override {}
    void setConverter(vynControllableAPI::ValueConverter*) override {}
    void setModifier(vynControllableAPI::ValueModifier*) override {}
};

class DelegatingParameter : public AbstractDelegatingParameter
{
public:
    // target must not be null; it is counted and listened to.
    DelegatingParameter(const juce::String& parameterName, vynControllableAPI::Parameter* target);
    ~DelegatingParameter() override;

    vynControllableAPI::Parameter* getTarget() const override { return target.get(); }

    vynControllableAPI::AutomationHandle* createAutomationHandle(juce::AudioProcessor* processor, int parameterIndex,
                                                                 juce::String handleName,
                                                                 vynControllableAPI::AutomationNormalizer* normalizer) override;
    void removeAutomationHandle() override;
    vynControllableAPI::AutomationHandle* getAutomationHandle() const override;

    void parameterChanged(vynControllableAPI::Parameter::Ptr parameter) override;

protected:
    vynControllableAPI::Parameter::Ptr target;
};

// One parameter driving several targets: the first target stands behind it,
// and every change of the first target's value is copied into the others
// before this parameter's normal listeners hear of it.
class MultiTargetDelegatingParameter : public DelegatingParameter
{
public:
    // targets must hold at least one parameter.
    MultiTargetDelegatingParameter(const juce::String& parameterName,
                                   juce::ReferenceCountedArray<vynControllableAPI::Parameter> targets);
    ~MultiTargetDelegatingParameter() override;

    void parameterChanged(vynControllableAPI::Parameter::Ptr parameter) override;

private:
    juce::ReferenceCountedArray<vynControllableAPI::Parameter> otherTargets;
};

} // namespace vynControllableLib
