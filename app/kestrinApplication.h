#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainAppWindow;

/*
    The application object: starts the framework's parameter updates, then
    opens the main window; at shutdown stops the updates while every
    parameter still exists, then closes the window. Several instances may run
    at once; the command line is not read. Without a graphical display it
    says so in one line on stderr and ends with status 1 instead of opening
    anything.
*/
class kestrinApplication : public juce::JUCEApplication
{
public:
    kestrinApplication();
    ~kestrinApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    MainAppWindow* getMainWindow() const noexcept       { return mainWindow.get(); }

    // Why no window can be shown ("DISPLAY is not set", "cannot open display
    // :1"), or empty when a display is there.
    static juce::String whyNoDisplay();

private:
    std::unique_ptr<MainAppWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kestrinApplication)
};
