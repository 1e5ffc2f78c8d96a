// Asks a window to close the way a window manager does when its close button
// is pressed: a WM_DELETE_WINDOW client message, sent only to a window that
// lists WM_DELETE_WINDOW in its WM_PROTOCOLS (a window manager would kill the
// client of any other window instead).
//
//   kestrin_close_request WINDOW_ID [BUSY_MS]
//
// With BUSY_MS the server is held busy (grabbed) for that many milliseconds,
// the request sent halfway through: a program that asks the server anything
// meanwhile (its pointer polling does several times a second) waits for the
// answer and reads the request off its connection while it waits, so the
// request reaches it in Xlib's queue rather than as bytes on its socket.
//
// Exit status: 0 sent; 1 the window does not take close requests; 2 a wrong
// command line or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "X11Clients.h"

namespace
{
bool takesCloseRequests(Display* display, Window window, Atom protocols, Atom deleteWindow)
{
    Atom* list = nullptr;
    int count = 0;
    if (protocols == None || deleteWindow == None || XGetWMProtocols(display, window, &list, &count) == 0)
        return false;
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || list[i] == deleteWindow;
    XFree(list);
    return found;
}
} // namespace

int main(int argc, char** argv)
{
    const auto line = argc == 2 || argc == 3
                          ? e2e::parseWindowAndMilliseconds(argv[1], argc == 3 ? argv[2] : nullptr, 0, 0, 10000)
                          : e2e::WindowAndMilliseconds{};
    const unsigned long id = line.window;
    const long busyMs = line.milliseconds;
    if (!line.valid)
    {
        std::fprintf(stderr, "usage: kestrin_close_request WINDOW_ID [BUSY_MS (0 to 10000)]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "kestrin_close_request: cannot open the display\n");
        return 2;
    }
    const auto window = static_cast<Window>(id);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", True);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    if (!takesCloseRequests(display, window, protocols, deleteWindow))
    {
        std::fprintf(stderr, "kestrin_close_request: window 0x%lx does not take close requests "
                             "(no WM_DELETE_WINDOW in its WM_PROTOCOLS)\n", id);
        XCloseDisplay(display);
        return 1;
    }
    if (busyMs > 0)
    {
        XGrabServer(display);
        XSync(display, False);
        usleep(static_cast<useconds_t>(busyMs * 1000 / 2));
    }
    XEvent event = e2e::clientMessage(window, protocols, static_cast<long>(deleteWindow), CurrentTime);
    XSendEvent(display, window, False, NoEventMask, &event);
    if (busyMs > 0)
    {
        XSync(display, False);
        usleep(static_cast<useconds_t>(busyMs * 1000 / 2));
        XUngrabServer(display);
    }
    XCloseDisplay(display);    // flushes the request
    std::printf("close request sent to window 0x%lx\n", id);
    return 0;
}
