// Drags one file onto a window and drops it there, the way a file manager
// does on X11 (the XDND protocol, at the version the window declares):
// enter, a position over the
// window's centre, the file's URI handed over as text/uri-list when the
// window asks for it, a second position a pixel further (a window decides
// whether it takes the drag only once it has the list), then the drop.
// The path's bytes go into the URI percent-escaped, as file managers write
// them, whatever they are.
//
//   kestrin_xdnd_drop WINDOW_ID PATH [TIMEOUT_MS]
//
// Exit status: 0 the window finished the drop; 1 it did not within the time
// (default 10000 ms); 2 a wrong command line or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "X11Clients.h"

namespace
{
constexpr long kXdndVersion = 5; // the newest this source speaks
constexpr int kPollMilliseconds = 5;

// file:// and the path, each byte but the unreserved ones and '/' as %XX.
// The XDND version to speak with a window: the lower of its and ours; 0
// where the window takes no drops.
long versionFor(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "XdndAware", False), 0, 1, False, XA_ATOM, &type,
                           &format, &count, &left, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        version = std::min(kXdndVersion, static_cast<long>(*reinterpret_cast<unsigned long*>(data)));
    if (data != nullptr)
        XFree(data);
    return version;
}

std::string fileUri(const std::string& path)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain)
            uri += static_cast<char>(c);
        else
            uri += {'%', hexDigits[c >> 4], hexDigits[c & 0x0f]};
    }
    return uri + "\r\n";
}

struct Drag
{
    Display* display;
    Window source, target;
    Atom enter, position, drop, status, finished, selection, uriList, copy;

    void send(Atom type, long l1, long l2, long l3, long l4) const
    {
        XEvent event = e2e::clientMessage(target, type, static_cast<long>(source), l1, l2, l3, l4);
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }

    void sendPosition(int rootX, int rootY) const
    {
        send(position, 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime, static_cast<long>(copy));
    }

    // The list, into the property the window named.
    void answer(const XSelectionRequestEvent& request, const std::string& uri) const
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == uriList && request.property != None)
        {
            XChangeProperty(display, request.requestor, request.property, uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }
};
} // namespace

int main(int argc, char** argv)
{
    constexpr long kLongestMilliseconds = 3600 * 1000;
    const auto line = argc == 3 || argc == 4
                          ? e2e::parseWindowAndMilliseconds(argv[1], argc == 4 ? argv[3] : nullptr, 10000, 1,
                                                            kLongestMilliseconds)
                          : e2e::WindowAndMilliseconds{};
    const long timeoutMs = line.milliseconds;
    Display* display = line.valid ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr)
    {
        std::fprintf(stderr, "usage: kestrin_xdnd_drop WINDOW_ID PATH [TIMEOUT_MS], on a display\n");
        return 2;
    }

    const Window root = DefaultRootWindow(display);
    Drag drag{display, XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0), static_cast<Window>(line.window),
              XInternAtom(display, "XdndEnter", False), XInternAtom(display, "XdndPosition", False),
              XInternAtom(display, "XdndDrop", False), XInternAtom(display, "XdndStatus", False),
              XInternAtom(display, "XdndFinished", False), XInternAtom(display, "XdndSelection", False),
              XInternAtom(display, "text/uri-list", False), XInternAtom(display, "XdndActionCopy", False)};
    const std::string uri = fileUri(argv[2]);

    XWindowAttributes attributes{};
    Window child = None;
    int x = 0, y = 0;
    XGetWindowAttributes(display, drag.target, &attributes);
    XTranslateCoordinates(display, drag.target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);

    const long version = versionFor(display, drag.target);
    if (version < 3)
    {
        std::fprintf(stderr, "kestrin_xdnd_drop: the window takes no drops\n");
        XCloseDisplay(display);
        return 1;
    }
    XSetSelectionOwner(display, drag.selection, drag.source, CurrentTime);
    drag.send(drag.enter, version << 24, static_cast<long>(drag.uriList), None, None);
    drag.sendPosition(x, y);

    // Handed over, moved again, dropped: each step waits for the one before.
    bool handedOver = false, moved = false, dropped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (XPending(display) == 0)
        {
            usleep(kPollMilliseconds * 1000);
            continue;
        }
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == SelectionRequest)
        {
            drag.answer(event.xselectionrequest, uri);
            handedOver = true;
            drag.sendPosition(x + 1, y);
        }
        else if (event.type == ClientMessage && event.xclient.message_type == drag.status && handedOver && !moved)
        {
            moved = true;
        }
        else if (event.type == ClientMessage && event.xclient.message_type == drag.finished)
        {
            XCloseDisplay(display);
            return dropped ? 0 : 1;
        }

        if (moved && !dropped)
        {
            drag.send(drag.drop, 0, CurrentTime, 0, 0);
            dropped = true;
        }
    }
    std::fprintf(stderr, "kestrin_xdnd_drop: the window did not %s in %ld ms\n",
                 handedOver ? "finish the drop" : "ask for the file", timeoutMs);
    XCloseDisplay(display);
    return 1;
}
