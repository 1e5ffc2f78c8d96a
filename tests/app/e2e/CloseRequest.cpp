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
    char* end = nullptr;
    const unsigned long id = argc == 2 || argc == 3 ? std::strtoul(argv[1], &end, 0) : 0;
    const bool validId = id != 0 && *end == '\0';
    const long busyMs = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    if (!validId || *end != '\0' || busyMs < 0 || busyMs > 10000)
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
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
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
