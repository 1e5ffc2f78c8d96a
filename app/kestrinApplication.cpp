#include "app/kestrinApplication.h"

#include "app/MainAppWindow.h"
#include "controllable/lib/ParameterTypes.h"

#include <iostream>

kestrinApplication::kestrinApplication() = default;

kestrinApplication::~kestrinApplication()
{
    mainWindow.reset();
}

const juce::String kestrinApplication::getApplicationName()
{
    return "Kestrin";
}

const juce::String kestrinApplication::getApplicationVersion()
{
    return "1.0.0";
}

juce::String kestrinApplication::whyNoDisplay()
{
    // Asked before the framework's own fallback to ":0.0" could reach a
    // display the user did not choose.
    const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    if (name.isEmpty())
        return "DISPLAY is not set";

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return "cannot open display " + name;

    return {};
}

void kestrinApplication::initialise (const juce::String&)
{
    // Without a display the framework would wait for ever for a window that
    // cannot appear.
    if (const auto reason = whyNoDisplay(); reason.isNotEmpty())
    {
        std::cerr << "Kestrin needs a graphical display: " << reason << "." << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // The parameter queues must drain before the first parameter exists.
    vynControllableLib::startAsyncParameterUpdates();

    mainWindow.reset();
    mainWindow = std::make_unique<MainAppWindow>();
}

void kestrinApplication::shutdown()
{
    // Stopped while every parameter still exists.
    vynControllableLib::stopAsyncParameterUpdates();

    auto window = std::move (mainWindow);
    window.reset();
}
