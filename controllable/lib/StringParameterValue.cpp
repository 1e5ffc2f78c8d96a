/*
 * A new text is first clamped to the owner's limits and then mapped to its raw form. Its choice
 * index follows an exact match against the owner's choices.
 */
#include "controllable/lib/StringParameterValue.h"

namespace vynControllableLib
{

StringParameterValue::StringParameterValue(Parameter* valueOwner, int valueRole)
    : ConvertingParameterValue<juce::String>(valueOwner, valueRole)
{
}

void StringParameterValue::updateChoiceIndex()
{
    // Matching uses juce::String equality, so "Low" and "low" are different choices.
    searchChoiceIndex([](const juce::String& choice, const juce::String& own) { return choice == own; });
}

int StringParameterValue::constrain(const juce::String& in, juce::String& out) const
{
    juce::String user = in;
    clampToOwnerLimits(user);
    return mapToRaw(user, out);
}

} // namespace vynControllableLib
