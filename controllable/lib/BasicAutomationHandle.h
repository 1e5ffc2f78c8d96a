#pragma once

// Binds a parameter to one parameter index of a juce::AudioProcessor. Towards
// the host it passes gestures and every new value as a number from 0 to 1;
// from the host (setFromHost, on the processor's audio thread) it turns such
// a number back into a value of the parameter's kind and writes it straight
// into the stored value through a shortcut, notifying only a real change.
// The setters store nothing themselves: the value arrives when the processor
// hands the number back to setFromHost.

#include "controllable/api/AutomationHandle.h"
#include "controllable/api/AutomationNormalizer.h"
#include "controllable/api/Parameter.h"
#include "controllable/lib/BoolShortcutValue.h"
#include "controllable/lib/FloatShortcutValue.h"
#include "controllable/lib/IntShortcutValue.h"

#include <memory>

namespace juce
{
class AudioProcessor;
}

namespace vynControllableLib
{

class BasicAutomationHandle : public vynControllableAPI::AutomationHandle
{
public:
    // processor must outlive the handle. parameter is not counted: it owns
    // the handle (createAutomationHandle), and counting it back would keep
    // both alive for ever; a handle must not be used beyond its parameter's
    // life. The handle owns normalizer. With no normalizer a bool parameter gets the bool one,
    // a parameter without choices the linear one, any other the choice one.
    // An empty name takes the parameter's name.
    BasicAutomationHandle(juce::AudioProcessor* processor, int parameterIndex, juce::String handleName,
                          vynControllableAPI::Parameter* parameter,
                          vynControllableAPI::AutomationNormalizer* normalizer);
    ~BasicAutomationHandle() override;

    void beginGesture() override;
    void endGesture() override;
    void setBool(bool newValue) override;
    void setInt(const int& newValue) override;
    // Int parameters: truncated toward zero, saturating at the int range, NaN as 0.
    void setDouble(const double& newValue) override;
    float getNormalizedValue() const override;
    float getNormalizedDefault() const override;
    void setFromHost(const float& normalized) override;
    vynControllableAPI::Parameter* getParameter() const override { return parameter; }
    juce::String getName() const override { return name; }

    // value of the bound parameter in 0 ... 1; 0 for a text parameter.
    virtual float normalize(vynControllableAPI::ParameterValue* value) const;

private:
    void notifyHost(float normalized);
    double limit(vynControllableAPI::ParameterValue* (vynControllableAPI::Parameter::*getter)() const) const;

    vynControllableAPI::Parameter* parameter;
    std::unique_ptr<vynControllableAPI::AutomationNormalizer> normalizer;
    BoolShortcutValue boolShortcut;
    IntShortcutValue intShortcut;
    FloatShortcutValue floatShortcut;
    int index;
    juce::String name;
    juce::AudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE(BasicAutomationHandle)
};

} // namespace vynControllableLib
