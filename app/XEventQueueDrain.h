#pragma once

#include <juce_events/juce_events.h>

/*
    Hands the X events that wait in Xlib's queue to the framework's X event
    handling, every 20 ms, so that no event waits for further input.

    The framework's Linux message loop sleeps in poll() on the display
    connection's socket and reads X events only when that socket has bytes.
    Every round trip to the X server reads whatever events have arrived on
    the way into Xlib's own queue, and leaves the socket empty: while the
    program is idle, the tooltip window's timer and the desktop's pointer
    polling (which runs because the tooltip window listens to the mouse
    everywhere) make such round trips several times a second, and the paint
    path makes them too. An event read there (a close request, the exposure
    that redraws what a closed dialog or progress window covered) would wait
    until the next mouse move. Looking into the queue costs no round trip.

    Message thread only. Does nothing without an X display.
*/
class XEventQueueDrain : private juce::Timer
{
public:
    XEventQueueDrain();
    ~XEventQueueDrain() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XEventQueueDrain)
};
