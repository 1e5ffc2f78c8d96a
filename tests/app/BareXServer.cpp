// Windows on a bare X server (Xvfb without a window manager) for the tests.
// Without a window manager the server lacks the window-manager atoms; the
// framework looks them up without creating them and then sets and reads
// properties of atom 0, which Xlib answers by ending the process. Creating
// the atoms, as a window manager would, lets a test show real windows.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

void prepareBareXServer()
{
    auto* x = juce::XWindowSystem::getInstance();
    if (x == nullptr || x->getDisplay() == nullptr)
        return;
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        Atoms::getCreating (x->getDisplay(), name);
    const_cast<Atoms&> (x->getAtoms()) = Atoms (x->getDisplay());
}
