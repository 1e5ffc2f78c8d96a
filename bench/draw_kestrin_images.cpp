// Draws the program's two embedded images and writes them as PNG files:
//   draw_kestrin_images <folder>   writes <folder>/logo.png and <folder>/icon.png
// The icon (96 x 96) is a waveform and a playhead over three coloured zones,
// as the waveform view shows a piece's segments; the logo (178 x 60) is a row
// of zone tiles, each with its own bit of waveform. Run it again
// whenever the drawing changes and commit the files in app/resources.

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
    constexpr int kIconSide = 96;           // pixels
    constexpr int kLogoWidth = 178;         // pixels
    constexpr int kLogoHeight = 60;         // pixels
    constexpr float kIconCorner = 14.0f;    // pixels
    constexpr float kTileCorner = 3.0f;     // pixels

    const juce::Colour kIconBackground { 0xff1e2230 };
    const juce::Colour kWave { 0xffffffff };
    const juce::Colour kZoneBlue { 0xff2f6fd6 };
    const juce::Colour kZoneGreen { 0xff2fb35a };
    const juce::Colour kZoneRed { 0xffd8452f };
    const juce::Colour kZoneAmber { 0xffd99a2b };
    const juce::Colour kPlayhead { 0xfff2cf3a };

    // A stylised waveform across `area`: a zigzag of `peaks` strokes whose
    // heights vary like the hits of a drum track.
    juce::Path waveform (juce::Rectangle<float> area, int peaks, float seed)
    {
        juce::Path path;
        path.startNewSubPath (area.getX(), area.getCentreY());

        for (int i = 1; i <= peaks; ++i)
        {
            const float u = ((float) i - 0.5f) / (float) peaks;             // 0 … 1 across the area
            const float height = 0.45f + 0.55f * std::abs (std::sin (seed + 1.7f * (float) i));
            const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
            path.lineTo (area.getX() + u * area.getWidth(), area.getCentreY() + sign * height * area.getHeight() * 0.5f);
        }

        path.lineTo (area.getRight(), area.getCentreY());
        return path;
    }

    juce::Image drawIcon()
    {
        juce::Image image (juce::Image::ARGB, kIconSide, kIconSide, true);
        juce::Graphics g (image);
        const auto bounds = image.getBounds().toFloat().reduced (2.0f);

        g.setColour (kIconBackground);
        g.fillRoundedRectangle (bounds, kIconCorner);

        const auto inner = bounds.reduced (10.0f, 16.0f);
        const juce::Colour zones[] = { kZoneBlue, kZoneGreen, kZoneRed };
        const float zoneWidth = inner.getWidth() / 3.0f;

        for (int i = 0; i < 3; ++i)
        {
            g.setColour (zones[i]);
            g.fillRect (inner.withX (inner.getX() + zoneWidth * (float) i).withWidth (zoneWidth));
        }

        g.setColour (kWave);
        g.strokePath (waveform (inner.reduced (3.0f, 12.0f), 9, 0.7f),
                      juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

        // The playhead.
        g.setColour (kPlayhead);
        g.fillRect (inner.getX() + inner.getWidth() * 0.62f, inner.getY() - 4.0f, 2.0f, inner.getHeight() + 8.0f);
        return image;
    }

    juce::Image drawLogo()
    {
        juce::Image image (juce::Image::ARGB, kLogoWidth, kLogoHeight, true);
        juce::Graphics g (image);

        const juce::Colour tiles[] = { kZoneBlue, kZoneGreen, kZoneAmber, kZoneBlue };
        const float gap = 4.0f;
        const float tileWidth = ((float) kLogoWidth - gap * 3.0f) / 4.0f;
        const float tileTop = 10.0f;
        const float tileHeight = (float) kLogoHeight - 2.0f * tileTop;

        for (int i = 0; i < 4; ++i)
        {
            const juce::Rectangle<float> tile ((tileWidth + gap) * (float) i, tileTop, tileWidth, tileHeight);
            g.setColour (tiles[i]);
            g.fillRoundedRectangle (tile, kTileCorner);
            g.setColour (kWave);
            g.strokePath (waveform (tile.reduced (4.0f, 8.0f), 5, 1.3f * (float) i), juce::PathStrokeType (2.0f));
        }

        return image;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: draw_kestrin_images <folder>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    for (const auto& [name, image] : { std::pair (juce::String ("logo.png"), drawLogo()),
                                       std::pair (juce::String ("icon.png"), drawIcon()) })
    {
        const auto file = folder.getChildFile (name);

        if (! writePng (image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }

        std::cout << file.getFullPathName() << std::endl;
    }

    return 0;
}
