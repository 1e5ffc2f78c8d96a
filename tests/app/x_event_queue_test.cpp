// Events that reach the main window while the program is idle are handled
// without any further input, also when one of the program's own round trips
// to the X server (its pointer polling makes several a second) has read them
// off the display connection into Xlib's queue, where the framework's
// message loop, which waits on the connection's socket, does not look.
//
// Runs on a virtual display only (with_display.sh). A second connection plays
// the other clients: the window manager that asks the window to close, and a
// window that covers the main window and goes away, as a dialog does.

// Before Xlib, whose macros (None, Bool) would rename parts of it.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "app/MainAppWindow.h"
#include "app/MainComponent.h"
#include "app/VYNAudioThumbnail.h"
#include "controllable/lib/ParameterTypes.h"

#include "WindowTestSupport.h"

#include <poll.h>

#include <cstdlib>
#include <functional>

namespace
{
    // The window, with its close button counted instead of quitting.
    class CountingWindow : public MainAppWindow
    {
    public:
        void closeButtonPressed() override    { ++closeRequests; }
        int closeRequests = 0;
    };

    constexpr unsigned long kMagenta = 0xff00ff;    // 24-bit TrueColor pixel
    constexpr unsigned long kWhite = 0xffffff;
    constexpr double kLimitSeconds = 10.0;           // times KESTRIN_TIMEOUT_SCALE

    double timeoutScale()
    {
        const char* scale = std::getenv ("KESTRIN_TIMEOUT_SCALE");
        return scale != nullptr && std::atof (scale) > 0.0 ? std::atof (scale) : 1.0;
    }
}

class XEventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! windowtest::hasDisplay())
            GTEST_SKIP() << "needs an X display named by DISPLAY (run under Xvfb)";

        other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);

        vynControllableLib::startAsyncParameterUpdates();
        updatesStarted = true;
        window = std::make_unique<CountingWindow>();
        ASSERT_NE (window->getPeer(), nullptr);

        // A point of the waveform view's white background, away from its hint
        // text and its zoom buttons.
        probe = window->getMainComponent()->getThumbnail().localPointToGlobal (juce::Point<int> (10, 30));

        ASSERT_TRUE (runUntil ([this] { return pixelAt (probe) == kWhite; })) << "the window is drawn";
        ASSERT_TRUE (settle()) << "the window has settled";
    }

    void TearDown() override
    {
        window.reset();

        if (updatesStarted)
            vynControllableLib::stopAsyncParameterUpdates();

        if (other != nullptr)
            XCloseDisplay (other);
    }

    ::Display* programsDisplay() const        { return juce::XWindowSystem::getInstance()->getDisplay(); }
    ::Window windowHandle() const             { return (::Window) window->getPeer()->getNativeHandle(); }

    // Whatever the server has sent so far is handled, what Xlib has queued
    // included (as the next input would have it handled), and the window's
    // last image is on the screen: only the event under test will wait.
    bool settle()
    {
        auto* xWindows = juce::XWindowSystem::getInstance();

        return runUntil ([this, xWindows]
        {
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (programsDisplay()));
            window->getPeer()->performAnyPendingRepaintsNow();
            return isIdle() && xWindows->getNumPaintsPendingForWindow (windowHandle()) == 0;
        });
    }

    // Runs the message loop until the condition holds, up to a generous limit.
    bool runUntil (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + kLimitSeconds * timeoutScale() * 1000.0;

        while (! condition() && juce::Time::getMillisecondCounterHiRes() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return condition();
    }

    // Nothing of the X server's waits for the program: neither in Xlib's
    // queue nor on the connection's socket.
    bool queueIsEmpty() const                 { return XEventsQueued (programsDisplay(), QueuedAlready) == 0; }

    bool socketHasBytes() const
    {
        pollfd descriptor { ConnectionNumber (programsDisplay()), POLLIN, 0 };
        return poll (&descriptor, 1, 0) > 0;
    }

    bool isIdle() const                       { return queueIsEmpty() && ! socketHasBytes(); }

    // The screen's pixel at a point, as the other client sees it.
    unsigned long pixelAt (juce::Point<int> point) const
    {
        auto* image = XGetImage (other, DefaultRootWindow (other), point.x, point.y, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return 0;

        const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel;
    }

    // Whatever the other client has sent reaches the program's socket, and
    // one round trip of the program's own reads it into Xlib's queue, as the
    // pointer polling does: the socket is empty again, the events wait in
    // the queue.
    void roundTripWhileIdle()
    {
        XSync (other, False);
        XSync (programsDisplay(), False);
    }

    void sendCloseRequest()
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = windowHandle();
        event.xclient.message_type = XInternAtom (other, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (other, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (other, windowHandle(), False, NoEventMask, &event);
    }

    ::Display* other = nullptr;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<CountingWindow> window;
    juce::Point<int> probe;
    bool updatesStarted = false;
};

TEST_F (XEventQueueTest, ACloseRequestReadWhileIdleIsHandled)
{
    sendCloseRequest();
    roundTripWhileIdle();
    ASSERT_FALSE (queueIsEmpty()) << "the request waits in Xlib's queue";
    ASSERT_FALSE (socketHasBytes()) << "and nothing is left on the socket to wake the message loop";

    EXPECT_TRUE (runUntil ([this] { return window->closeRequests > 0; })) << "the close button is pressed";
    EXPECT_EQ (window->closeRequests, 1);
}

// A window of another client over the main window goes away, as a dialog or
// an error box does: the part it covered shows its image until the main
// window redraws it on the exposure that the server sends.
TEST_F (XEventQueueTest, TheImageOfAWindowThatWentAwayIsRedrawn)
{
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;    // placed where asked: there is no window manager
    attributes.background_pixel = kMagenta;
    const auto cover = XCreateWindow (other, DefaultRootWindow (other), probe.x - 20, probe.y - 20, 200, 60, 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised (other, cover);
    XSync (other, False);
    ASSERT_EQ (pixelAt (probe), kMagenta) << "the other window covers the probe";
    ASSERT_TRUE (settle()) << "what covering the window brought has been handled";

    XUnmapWindow (other, cover);
    roundTripWhileIdle();
    ASSERT_FALSE (queueIsEmpty()) << "the exposure waits in Xlib's queue";
    ASSERT_FALSE (socketHasBytes()) << "and nothing is left on the socket to wake the message loop";
    ASSERT_EQ (pixelAt (probe), kMagenta) << "the server leaves the uncovered part to the program";

    EXPECT_TRUE (runUntil ([this] { return pixelAt (probe) == kWhite; })) << "the uncovered part is redrawn";
    XDestroyWindow (other, cover);
}
