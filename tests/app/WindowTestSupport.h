#pragma once

// Helpers for the app tests that show real windows (on Xvfb, through
// with_display.sh, which also creates the atoms a window manager would).

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/kestrinApplication.h"

namespace windowtest
{
    // A display that DISPLAY names is open. Not the framework's fallback to
    // ":0.0", which may be another test's virtual display that goes away.
    inline bool hasDisplay()
    {
        return kestrinApplication::whyNoDisplay().isEmpty();
    }

    // Presses a button the way the mouse does, at once rather than through
    // the message queue.
    inline void pressAtOnce (juce::Button& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                  juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, centre, now, 1, false);
        // Through Component, where the mouse callbacks are public.
        auto& component = static_cast<juce::Component&> (button);
        component.mouseDown (e);
        component.mouseUp (e);
    }

    // The one button of a progress window (its Cancel).
    inline juce::Button* onlyButtonOf (juce::Component& window)
    {
        juce::Button* found = nullptr;

        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                if (found != nullptr)
                    return nullptr;
                found = button;
            }

        return found;
    }
}
