#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/*
    Decodes a PNG image held in memory, such as the logo and the icon that are
    embedded in the program, into an ARGB image.

    It reads straight through libpng with an error handler that returns
    control to the decoder: the framework's own PNG loader cannot recover from
    a libpng error when it is built against the system library, so damaged
    data would bring the program down instead of giving an invalid image.
*/
class PngDecoder
{
public:
    // An invalid image when the data is missing, is not a PNG, is cut short
    // or damaged, or is wider or taller than 4096 pixels. Any thread.
    static juce::Image decode (const void* data, size_t numBytes);
};
