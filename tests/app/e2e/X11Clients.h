#pragma once

// What the end-to-end run's small X clients share: their command line, a
// window's id (decimal, or hexadecimal after 0x, as xdotool and xwininfo
// print it) and, where given, a whole number of milliseconds; and the client
// message each of them sends a window.

#include <X11/Xlib.h>

#include <cstdlib>

namespace e2e
{
struct WindowAndMilliseconds
{
    unsigned long window = 0;
    long milliseconds = 0;
    bool valid = false; // a window named, and the milliseconds in their range
};

// millisecondsText is nullptr where the command line has none: then fallback.
inline WindowAndMilliseconds parseWindowAndMilliseconds(const char* windowText, const char* millisecondsText,
                                                        long fallback, long lowest, long highest)
{
    WindowAndMilliseconds parsed;
    char* end = nullptr;
    parsed.window = std::strtoul(windowText, &end, 0);
    const bool windowNamed = parsed.window != 0 && *end == '\0';
    parsed.milliseconds = fallback;
    if (millisecondsText != nullptr)
    {
        parsed.milliseconds = std::strtol(millisecondsText, &end, 10);
        if (*end != '\0')
            return parsed;
    }
    parsed.valid = windowNamed && parsed.milliseconds >= lowest && parsed.milliseconds <= highest;
    return parsed;
}

// A client message of 32-bit values to a window, as window managers and
// drag sources send them.
inline XEvent clientMessage(Window window, Atom type, long l0, long l1, long l2 = 0, long l3 = 0, long l4 = 0)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    return event;
}
} // namespace e2e
