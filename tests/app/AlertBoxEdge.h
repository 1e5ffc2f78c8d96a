#pragma once

// Whether a message box shows its whole text, for the window tests and the
// end-to-end run.

#include <juce_gui_basics/juce_gui_basics.h>

namespace alertbox
{
    // Text pixels in the strip along the box's right edge (inside its
    // outline), above its button row: a line cut by the edge shows there.
    inline int darkPixelsAlongRightEdge (juce::AlertWindow& box)
    {
        constexpr int kStrip = 12;          // pixels
        constexpr int kButtonRow = 45;      // pixels at the bottom: the button, not text
        const auto image = box.createComponentSnapshot (box.getLocalBounds());
        int dark = 0;

        for (int x = image.getWidth() - 1 - kStrip; x < image.getWidth() - 1; ++x)
            for (int y = 1; y < image.getHeight() - kButtonRow; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                    ++dark;

        return dark;
    }
}
