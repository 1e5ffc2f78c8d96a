/*
 * Picks one of four value kinds from the parameter's type, aims the matching shortcut at the
 * parameter's value and, when no normalizer is given, chooses one. Towards the host, the setters
 * map a value into 0 ... 1 with the normalizer against the parameter's limits and pass it to the
 * processor by parameter index. From the host, setFromHost maps the number back and writes it only
 * through the shortcut of the parameter's kind. The kind is not stored but worked out again from
 * the parameter's type on each call that needs it.
 */
#include "controllable/lib/BasicAutomationHandle.h"

#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/lib/AutomationNormalizers.h"
#include "controllable/lib/DefaultValueConverter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vynControllableLib
{

namespace
{
// The kinds a handle tells apart; none stands for a missing parameter, a missing type, or a type
// that passes none of the four tests.
enum class Kind
{
    none,
    floatKind,
    intKind,
    boolKind,
    stringKind
};

// The tests run in the order float, int, bool, string, and the first that holds decides.
Kind kindOf(const vynControllableAPI::Parameter* parameter)
{
    auto* type = parameter != nullptr ? parameter->getType() : nullptr;
    if (type == nullptr)
        return Kind::none;
    if (type->isFloat())
        return Kind::floatKind;
    if (type->isInt())
        return Kind::intKind;
    if (type->isBool())
        return Kind::boolKind;
    if (type->isString())
        return Kind::stringKind;
    return Kind::none;
}
} // namespace

BasicAutomationHandle::BasicAutomationHandle(juce::AudioProcessor* audioProcessor, int parameterIndex,
                                             juce::String handleName, vynControllableAPI::Parameter* bound,
                                             vynControllableAPI::AutomationNormalizer* givenNormalizer)
    : parameter(bound),
      normalizer(givenNormalizer),
      index(parameterIndex),
      name(handleName),
      processor(audioProcessor)
{
    if (name.isEmpty() && parameter != nullptr)
        name = parameter->getName();

    // Only the shortcut of the parameter's kind is aimed at its value; the other two are left as
    // they are, so setFromHost writes through just that one.
    auto* current = parameter != nullptr ? parameter->getValue() : nullptr;
    const Kind kind = kindOf(parameter);

    switch (kind)
    {
    case Kind::floatKind: floatShortcut.retarget(current); break;
    case Kind::intKind: intShortcut.retarget(current); break;
    case Kind::boolKind: boolShortcut.retarget(current); break;
    default: break;
    }

    // Bool is tested before choices, so a bool parameter with a choice list still gets the bool
    // normalizer; a null or empty list gives the linear one with no dead zone, text parameters
    // included.
    if (normalizer == nullptr)
    {
        auto* choices = parameter != nullptr ? parameter->getChoices() : nullptr;
        if (kind == Kind::boolKind)
            normalizer = std::make_unique<BoolAutomationNormalizer>();
        else if (choices == nullptr || choices->size() == 0)
            normalizer = std::make_unique<LinearAutomationNormalizer>(0.0f);
        else
            normalizer = std::make_unique<ChoiceAutomationNormalizer>(parameter);
    }
}

BasicAutomationHandle::~BasicAutomationHandle()
{
    normalizer.reset();
    boolShortcut.retarget(nullptr);
    intShortcut.retarget(nullptr);
    floatShortcut.retarget(nullptr);
    // The parameter is not counted, so clearing the pointer releases nothing.
    parameter = nullptr;
}

// The processor's gesture and notification calls are JUCE's legacy,
// index-based ones, which this handle is defined by.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

void BasicAutomationHandle::beginGesture()
{
    // Without a processor the gesture goes nowhere.
    if (processor != nullptr)
        processor->beginParameterChangeGesture(index);
}

void BasicAutomationHandle::endGesture()
{
    if (processor != nullptr)
        processor->endParameterChangeGesture(index);
}

// The number reaches the processor by index; the parameter changes only when the processor hands
// it back to setFromHost.
void BasicAutomationHandle::notifyHost(float normalized)
{
    if (processor != nullptr)
        processor->setParameterNotifyingHost(index, normalized);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

double BasicAutomationHandle::limit(
    vynControllableAPI::ParameterValue* (vynControllableAPI::Parameter::*getter)() const) const
{
    // A missing parameter or limit reads as 0.0, so such a parameter is normalized against 0 ...
    // 0, a range without width.
    auto* value = parameter != nullptr ? (parameter->*getter)() : nullptr;
    return value != nullptr ? value->getDouble() : 0.0;
}

void BasicAutomationHandle::setBool(bool newValue)
{
    // The normalizer is bypassed: true goes out as 1 and false as 0.
    notifyHost(newValue ? 1.0f : 0.0f);
}

void BasicAutomationHandle::setInt(const int& newValue)
{
    // The limits as ints, read the way the parameter reads them as ints (a
    // Float limit rounds to the nearest), not truncated.
    auto intLimit = [this](vynControllableAPI::ParameterValue* (vynControllableAPI::Parameter::*getter)() const) {
        auto* value = parameter != nullptr ? (parameter->*getter)() : nullptr;
        return static_cast<double>(value != nullptr ? value->getInt() : 0);
    };
    // For example, Float limits 0.6 and 9.4 read as ints 1 and 9, and a new value 5 goes to the
    // linear normalizer as 5 between 1 and 9.
    notifyHost(normalizer->normalize(static_cast<double>(newValue), intLimit(&vynControllableAPI::Parameter::getMinValue),
                                     intLimit(&vynControllableAPI::Parameter::getMaxValue)));
}

void BasicAutomationHandle::setDouble(const double& newValue)
{
    if (kindOf(parameter) == Kind::intKind)
    {
        // A double for an int parameter is truncated first, so 2.9 is sent as 2, and then takes
        // the same path as setInt with the limits read as ints.
        setInt(DefaultValueConverter::truncateSaturatingInt(newValue));
        return;
    }

    notifyHost(normalizer->normalize(newValue, limit(&vynControllableAPI::Parameter::getMinValue),
                                     limit(&vynControllableAPI::Parameter::getMaxValue)));
}

float BasicAutomationHandle::normalize(vynControllableAPI::ParameterValue* value) const
{
    if (value == nullptr)
        return 0.0f;

    // Float and Int values both go through the normalizer with the limits read as doubles; Bool
    // bypasses it, and text or no kind gives 0.
    switch (kindOf(parameter))
    {
    case Kind::floatKind:
    case Kind::intKind:
        return normalizer->normalize(value->getDouble(), limit(&vynControllableAPI::Parameter::getMinValue),
                                     limit(&vynControllableAPI::Parameter::getMaxValue));
    case Kind::boolKind: return value->getBool() ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

float BasicAutomationHandle::getNormalizedValue() const
{
    return normalize(parameter != nullptr ? parameter->getValue() : nullptr);
}

float BasicAutomationHandle::getNormalizedDefault() const
{
    return normalize(parameter != nullptr ? parameter->getDefaultValue() : nullptr);
}

void BasicAutomationHandle::setFromHost(const float& normalized)
{
    // Both limits are read before the kind is known; the bool case does not use them.
    const double minimum = limit(&vynControllableAPI::Parameter::getMinValue);
    const double maximum = limit(&vynControllableAPI::Parameter::getMaxValue);

    switch (kindOf(parameter))
    {
    case Kind::floatKind:
        // When the shortcut has no stored value to write into, the number from the host is
        // dropped.
        if (floatShortcut.getDirectValue() != nullptr)
            floatShortcut.set(normalizer->denormalize(normalized, minimum, maximum));
        break;
    case Kind::intKind:
        if (intShortcut.getDirectValue() != nullptr)
            intShortcut.set(DefaultValueConverter::roundSaturatingInt(normalizer->denormalize(normalized, minimum, maximum)));
        break;
    case Kind::boolKind:
        if (boolShortcut.getDirectValue() != nullptr)
            boolShortcut.set(normalized > 0.5f);
        break;
    default: break;
    }
}

} // namespace vynControllableLib
