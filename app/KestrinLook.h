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

    // A message box whose text ends inside it: the framework caps the box at
    // 0.7 of the screen's width but lays the text out for a width that leaves
    // out the icon and the margins, so on a narrow screen the lines ran past
    // the right edge. The message goes in broken into lines that fit.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    // The message with a line break in place of every space after which a
    // line would be too wide for a message box on a screen screenWidth
    // pixels wide; unchanged where every line fits.
    juce::String fitAlertMessage (const juce::String& message, int screenWidth);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrinLook)
};
