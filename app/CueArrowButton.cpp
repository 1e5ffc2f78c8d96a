/*
 * Paints the arrow button unchanged while enabled; while disabled, it paints it as neither
 * highlighted nor pressed, inside a half-opacity transparency layer.
 */
#include "app/CueArrowButton.h"

namespace
{
    constexpr float kDisabledOpacity = 0.5f;
}

CueArrowButton::CueArrowButton (const juce::String& name, float direction, juce::Colour arrowColour)
    : juce::ArrowButton (name, direction, arrowColour)
{
}

void CueArrowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (isEnabled())
    {
        juce::ArrowButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // Arrow and shadow faded together, as one image.
    g.beginTransparencyLayer (kDisabledOpacity);
    // Hover and press states are dropped while disabled, so a disabled arrow never changes its
    // look.
    juce::ArrowButton::paintButton (g, false, false);
    g.endTransparencyLayer();
}
