#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    The application's flat grey look: the framework's second-generation
    look-and-feel with eleven colours changed and its button background,
    combo box and progress bar drawn flat. Installed as the framework's
    default by the main component, so it applies to every widget of the
    program; whoever installs it must uninstall it before it goes.
*/
class KestrinLook : public juce::LookAndFeel_V2
{
public:
    KestrinLook();
    ~KestrinLook() override;

    // Grey-to-white fill under an outline whose strength follows the button's
    // colour, focus, enablement and mouse state.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // A flat box with an up and a down triangle over the button area.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    // A flat bar for a progress in [0, 1); anything else (indeterminate or
    // finished) is left to the base drawing.
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrinLook)
};
