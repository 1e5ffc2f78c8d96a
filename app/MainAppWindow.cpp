#include "app/MainAppWindow.h"

#include "app/MainComponent.h"

namespace
{
    const juce::Colour kBackground { 0xffd3d3d3 };
    constexpr int kMinWidth = 600;
    constexpr int kMinHeight = 300;
    constexpr int kMaxSize = 10000;

    juce::String applicationName()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationName();

        return "Kestrin";
    }
}

juce::Rectangle<int> MainAppWindow::initialBounds (juce::Rectangle<int> area)
{
    return area.withSizeKeepingCentre (area.getWidth() / 2, area.getHeight() / 3);
}

MainAppWindow::MainAppWindow()
    : juce::DocumentWindow (applicationName(), kBackground, juce::DocumentWindow::allButtons, true)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setBounds (initialBounds (display->userArea));

    setVisible (true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxSize, kMaxSize);
    setResizable (true, true);
    setUsingNativeTitleBar (true);

    mainComponent = new MainComponent();
    titleText = mainComponent->getTitleText();
    setName (titleText);
    setContentOwned (mainComponent, false);

    // The space bar must work before anything has been clicked; a window
    // that is not on the screen yet gets it once it is activated.
    focusMainComponent();
}

void MainAppWindow::focusMainComponent()
{
    if (mainComponent != nullptr && mainComponent->isShowing() && ! isCurrentlyBlockedByAnotherModalComponent())
        mainComponent->grabKeyboardFocus();
}

void MainAppWindow::activeWindowStatusChanged()
{
    if (isActiveWindow() && mainComponent != nullptr && ! mainComponent->hasKeyboardFocus (true))
        focusMainComponent();
}

void MainAppWindow::focusGained (FocusChangeType)
{
    if (hasKeyboardFocus (false))
        focusMainComponent();
}

MainAppWindow::~MainAppWindow()
{
    titleText = {};
    // Forgotten first: the departing main component hands the keyboard focus
    // back to the window, which must not pass it on to it again.
    mainComponent = nullptr;
    // Deletes the main component, which stops playback and closes the device.
    clearContentComponent();
}

void MainAppWindow::closeButtonPressed()
{
    if (mainComponent != nullptr)
        mainComponent->quitWhenIdle();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
