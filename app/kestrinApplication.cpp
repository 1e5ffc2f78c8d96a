#include "app/kestrinApplication.h"

#include "app/MainAppWindow.h"
#include "controllable/lib/ParameterTypes.h"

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

void kestrinApplication::initialise (const juce::String&)
{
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
