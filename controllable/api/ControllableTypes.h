#pragma once

// Forward declarations of the framework's interfaces, and the two numberings
// that every part of the framework shares: the value kinds and the roles a
// value or value list plays for its owner parameter. The interfaces refer to
// one another in a circle, so each header includes this one first.

#include <juce_core/juce_core.h>

namespace juce
{
class AudioProcessor;
}

namespace vynControllableAPI
{
class ParameterValue;
class ParameterValueList;
class ValueConverter;
class ValueModifier;
class ParameterType;
class Parameter;
class ParameterDef;
class ChangeListenerStrategy;
class ParameterChangeListener;
class AutomationHandle;
class AutomationNormalizer;

// Kinds of stored value; tables indexed by kind use this order.
enum ValueKind : int
{
    kindBool = 0,
    kindInt = 1,    // 32-bit signed
    kindDouble = 2,
    kindString = 3  // juce::String
};

// What a value (or value list) is to its owner parameter. Carried as a plain
// int by every value and list.
enum ParameterValueRole : int
{
    roleValue = 1,          // the current value
    roleValueListEntry = 2, // an entry of the value list
    roleDefault = 3,        // the default value
    roleMinimum = 4,        // the lower limit; never clamped itself
    roleMaximum = 5,        // the upper limit; never clamped itself
    roleChoice = 6          // an entry of the choice list
};

} // namespace vynControllableAPI
