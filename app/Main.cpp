#include "app/kestrinApplication.h"

// The process entry: the framework creates the application object, runs its
// message loop and returns its exit code.
START_JUCE_APPLICATION (kestrinApplication)
