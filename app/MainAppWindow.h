#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/XEventQueueDrain.h"

class MainComponent;

/*
    The program's one window: a native, resizable document window holding the
    main component, sized to half the width and a third of the height of the
    main display's usable area and centred on it. Its title is the main
    component's title text, which a loaded file's name extends. Closing it
    quits the application without a question. While it is open no X event
    waits in Xlib's queue for further input (XEventQueueDrain), neither its
    own nor those of the windows over it (progress window, dialog, message
    box).
*/
class MainAppWindow : public juce::DocumentWindow
{
public:
    MainAppWindow();
    ~MainAppWindow() override;

    // Quits; during an analysis, once the analysis has ended.
    void closeButtonPressed() override;

    // On activation the keyboard focus goes into the main component (unless
    // one of its parts has it already), so that the space bar works at once
    // rather than reaching only the window itself.
    void activeWindowStatusChanged() override;

    // The window itself can take the keyboard focus (the display hands it
    // back after a click, for one); it passes it on to the main component,
    // so the space bar keeps working.
    void focusGained (FocusChangeType cause) override;

    MainComponent* getMainComponent() const noexcept        { return mainComponent; }
    const juce::String& getTitleText() const noexcept       { return titleText; }

    // The first bounds of the window on a display whose usable area is `area`:
    // half its width and a third of its height (truncated), centred on it.
    static juce::Rectangle<int> initialBounds (juce::Rectangle<int> area);

private:
    // Gives the keyboard focus to the main component when it is on the
    // screen and no modal window blocks this one.
    void focusMainComponent();

    MainComponent* mainComponent = nullptr;   // owned as the window's content
    juce::String titleText;
    XEventQueueDrain xEventQueueDrain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAppWindow)
};
