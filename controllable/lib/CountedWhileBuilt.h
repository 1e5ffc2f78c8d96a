#pragma once

// Factory results are handed out uncounted, but setting them up passes them
// through code that may count them briefly (and so delete them when that
// count ends). This holds one count while they are set up and gives it back
// without deleting.

#include <juce_core/juce_core.h>

namespace vynControllableLib
{

class CountedWhileBuilt
{
public:
    explicit CountedWhileBuilt(juce::ReferenceCountedObject* built) : object(built) { object->incReferenceCount(); }
    ~CountedWhileBuilt() { object->decReferenceCountWithoutDeleting(); }

private:
    juce::ReferenceCountedObject* object;

    JUCE_DECLARE_NON_COPYABLE(CountedWhileBuilt)
};

} // namespace vynControllableLib
