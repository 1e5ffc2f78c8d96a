// Asks a window to close the way a window manager does when its close button
// is pressed: a WM_DELETE_WINDOW client message, sent only to a window that
// lists WM_DELETE_WINDOW in its WM_PROTOCOLS (a window manager would kill the
// client of any other window instead).
//
//   kestrin_close_request WINDOW_ID
//
// Exit status: 0 sent; 1 the window does not take close requests; 2 a wrong
// command line or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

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
    const unsigned long id = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
    if (id == 0 || *end != '\0')
    {
        std::fprintf(stderr, "usage: kestrin_close_request WINDOW_ID\n");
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
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);    // flushes the request
    std::printf("close request sent to window 0x%lx\n", id);
    return 0;
}
