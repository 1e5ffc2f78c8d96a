#include "app/XEventQueueDrain.h"

// Xlib's declarations and the framework's X window system come with these.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
    // Short enough that neither a redraw nor a close request is seen to
    // wait; the program's other timers tick as often.
    constexpr int kCheckMs = 20;
}

XEventQueueDrain::XEventQueueDrain()
{
    startTimer (kCheckMs);
}

XEventQueueDrain::~XEventQueueDrain()
{
    stopTimer();
}

void XEventQueueDrain::timerCallback()
{
    auto* xWindows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = xWindows != nullptr ? xWindows->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
    }

    // The framework's own handler for its connection: it takes every event
    // Xlib holds, and whatever is on the socket, as if the socket had woken
    // the message loop.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
            juce::X11Symbols::getInstance()->xConnectionNumber (display));
}
