#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    The arrow of a cue button: the framework's arrow button, which draws
    itself alike whether it is enabled or not, drawn at half strength while
    disabled (as the disabled buttons' captions are), so that the arrows show
    when they can be used. Direction and colour are the arrow button's.
*/
class CueArrowButton : public juce::ArrowButton
{
public:
    // direction in turns: 0 points right, 0.5 left.
    CueArrowButton (const juce::String& name, float direction, juce::Colour arrowColour);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueArrowButton)
};
