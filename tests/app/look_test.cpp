/*
 * Tests KestrinLook by drawing with it into software images and reading pixels back: its colour
 * table, the flat progress bar and where the base drawing takes over, the button's gradient and
 * outline alpha, the combo box with its two triangles, and how alert messages are broken to fit a
 * screen width. Each test attaches the look to a real component for its colours and enabled state,
 * then detaches it with setLookAndFeel (nullptr) before the component is destroyed. The fixture's
 * GUI initialiser is declared before the look, so the framework is up for the look's whole life.
 */
#include "app/KestrinLook.h"

#include "AlertBoxEdge.h"

#include <gtest/gtest.h>

namespace
{
    // Software ARGB image cleared to `fill`, so pixels drawn by a Graphics can be read straight
    // back; the transparent default leaves every undrawn pixel at alpha 0.
    juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), fill);
        return image;
    }

    // True when no pixel has any alpha, so it only means "nothing drawn" on a transparent canvas;
    // a zero-sized image counts as empty.
    bool isEmpty (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }
}

class LookTest : public ::testing::Test
{
protected:
    // Members are built in order and destroyed in reverse, so this must stay above `look`.
    juce::ScopedJuceInitialiser_GUI juce;
    KestrinLook look;
};

TEST_F (LookTest, SetsItsElevenColours)
{
    // Each pair is a colour id and the exact ARGB the look must return for it.
    const std::pair<int, juce::uint32> colours[] = {
        { 0x1000281, 0xff4b4b4b },    // label text
        { 0x1000102, 0xff333333 },    // text button text, off
        { 0x1000103, 0xff333333 },    // text button text, on
        { 0x1000300, 0xffe6e6e6 },    // scroll bar background
        { 0x1000401, 0xffe6e6e6 },    // scroll bar track
        { 0x1000400, 0xff969696 },    // scroll bar thumb
        { 0x1001a00, 0xff969696 },    // progress bar foreground
        { 0x1000b00, 0xffe6e6e6 },    // combo box background
        { 0x1000d00, 0xff969696 },    // combo box button
        { 0x1000c00, 0xff969696 },    // combo box outline
        { 0x1000e00, 0xff969696 },    // combo box arrow
    };

    // The id is printed in hex so a failure names it as it is written in the table.
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << "colour id " << std::hex << id;
}

TEST_F (LookTest, ProgressInsideTheRangeIsAFlatBar)
{
    double value = 0.0;
    // The bar keeps a reference to `value`, which must outlive it.
    juce::ProgressBar bar (value);
    bar.setLookAndFeel (&look);
    // Read through the bar after the look is set, so this is the look's background colour for it.
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);

    struct Row { const char* what; double progress; int filledWidth; };
    // The 1-pixel frame leaves 200 inner columns starting at x = 1: 0.5 × 200 = 100 columns, x 1
    // to 100; 0.999 × 200 = 199.8 rounds up to 200.
    const Row rows[] = {
        { "half of a 202-pixel bar fills 100 pixels from x = 1", 0.5, 100 },
        { "nothing yet fills nothing", 0.0, 0 },
        { "0.999 rounds to the whole inner width", 0.999, 200 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto image = blankImage (202, 20);
        {
            // The Graphics lives only in this scope, so drawing is finished before any pixel is
            // read.
            juce::Graphics g (image);
            look.drawProgressBar (g, bar, 202, 20, row.progress, {});
        }

        // Samples the left frame, the first and last filled columns, the first unfilled one and
        // the right frame; with filledWidth 0, x = 1 must already be background.
        for (int x : { 0, 1, row.filledWidth, row.filledWidth + 1, 201 })
        {
            const bool inBar = x >= 1 && x <= row.filledWidth;
            EXPECT_EQ (image.getPixelAt (x, 10).getARGB(), inBar ? 0xff969696 : background.getARGB()) << "x = " << x;
        }

        EXPECT_EQ (image.getPixelAt (50, 0).getARGB(), background.getARGB()) << "a 1-pixel frame stays background";
    }

    bar.setLookAndFeel (nullptr);
}

TEST_F (LookTest, ProgressOutsideTheRangeUsesTheBaseDrawing)
{
    double value = 0.0;
    juce::ProgressBar bar (value);
    bar.setLookAndFeel (&look);

    // 1.0 is included: only progress below 1 takes the flat bar.
    for (double progress : { 1.0, 1.5 })
    {
        auto ours = blankImage (202, 20);
        {
            juce::Graphics g (ours);
            look.drawProgressBar (g, bar, 202, 20, progress, "done");
        }
        // The base drawing animates with the clock, so compare the kind of
        // drawing: the base's striped lozenge, never the flat bar's solid run.
        int solid = 0;

        // A flat bar at progress 1 or more would colour all 200 inner columns; fewer than 100
        // solid pixels shows the striped drawing instead.
        for (int x = 1; x <= 200; ++x)
            solid += ours.getPixelAt (x, 10).getARGB() == 0xff969696u ? 1 : 0;

        EXPECT_LT (solid, 100) << "progress " << progress;
    }

    bar.setLookAndFeel (nullptr);
}

TEST_F (LookTest, ButtonBackground)
{
    juce::TextButton button ("b");
    button.setLookAndFeel (&look);

    // The button is resized to the image first, because drawButtonBackground takes its size from
    // the button.
    auto draw = [&] (int w, int h, juce::Colour colour, juce::Colour canvas)
    {
        button.setSize (w, h);
        auto image = blankImage (w, h, canvas);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, colour, false, false);
        return image;
    };

    SCOPED_TRACE ("a button one pixel wide or high draws nothing");
    EXPECT_TRUE (isEmpty (draw (1, 20, juce::Colours::red, juce::Colours::transparentBlack)));
    EXPECT_TRUE (isEmpty (draw (40, 1, juce::Colours::red, juce::Colours::transparentBlack)));

    SCOPED_TRACE ("the fill runs from white at the top to light grey at the bottom, untinted");
    // A red colour is passed, yet red must equal blue at the top and bottom: the fill ignores the
    // colour. Rows 2 and 18 of 21 stay clear of the outline.
    const auto red = draw (40, 21, juce::Colours::red, juce::Colours::transparentBlack);
    const auto top = red.getPixelAt (20, 2);
    const auto bottom = red.getPixelAt (20, 18);
    EXPECT_EQ (top.getRed(), top.getBlue());
    EXPECT_EQ (bottom.getRed(), bottom.getBlue());
    EXPECT_GT (top.getRed(), bottom.getRed());
    EXPECT_GE (top.getRed(), 0xf8);
    EXPECT_LE (bottom.getRed(), 0xec);
    EXPECT_GE (bottom.getRed(), 0xe6);

    SCOPED_TRACE ("a disabled button's outline is drawn at half alpha instead of 0.9");
    // A white canvas lets the outline's darkening be measured; the grey colour is never used for
    // the fill.
    const auto enabledImage = draw (40, 21, juce::Colours::grey, juce::Colours::white);
    button.setEnabled (false);
    const auto disabledImage = draw (40, 21, juce::Colours::grey, juce::Colours::white);
    button.setEnabled (true);

    // The middle of the bottom edge: only the black outline darkens the white canvas there.
    // The middle of the bottom edge: the black outline (alpha 0.4 × a) scales
    // what lies under it by 1 − 0.4 a, with a = 0.9 enabled and 0.5 disabled.
    const float enabledLevel = (float) enabledImage.getPixelAt (20, 20).getRed();
    const float disabledLevel = (float) disabledImage.getPixelAt (20, 20).getRed();
    // With a = 0.5 and 0.9 the expected ratio is 0.8 / 0.64 = 1.25, allowed to be off by 0.02.
    EXPECT_NEAR (disabledLevel / enabledLevel, (1.0f - 0.4f * 0.5f) / (1.0f - 0.4f * 0.9f), 0.02f);
    // The middle of the button is fill only, which does not depend on the enabled state.
    EXPECT_EQ (enabledImage.getPixelAt (20, 10), disabledImage.getPixelAt (20, 10)) << "same fill";

    button.setLookAndFeel (nullptr);
}

TEST_F (LookTest, ComboBoxDrawsAFlatBoxAndTwoTriangles)
{
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (100, 40);

    // The button area is x 60, y 0, 40 × 40, so the triangles centre on x = 80, y = 20.
    auto draw = [&]
    {
        auto image = blankImage (100, 40);
        juce::Graphics g (image);
        look.drawComboBox (g, 100, 40, false, 60, 0, 40, 40, box);
        return image;
    };

    const auto image = draw();
    EXPECT_EQ (image.getPixelAt (0, 20).getARGB(), 0xff969696u) << "1-pixel outline";
    EXPECT_EQ (image.getPixelAt (1, 20).getARGB(), 0xffe6e6e6u) << "background inside";
    EXPECT_EQ (image.getPixelAt (80, 15).getARGB(), 0xff969696u) << "inside the upward triangle";
    EXPECT_EQ (image.getPixelAt (80, 25).getARGB(), 0xff969696u) << "inside the downward triangle";
    EXPECT_EQ (image.getPixelAt (80, 20).getARGB(), 0xffe6e6e6u) << "the gap between them";
    // x = 66 lies inside the button area but left of both triangles.
    EXPECT_EQ (image.getPixelAt (66, 15).getARGB(), 0xffe6e6e6u) << "beside the triangles";

    box.setEnabled (false);
    const auto disabled = draw();
    const auto arrow = disabled.getPixelAt (80, 15);
    // At 0.3 alpha over the e6 background the red is 0.3 × 150 + 0.7 × 230 = 206 (0xce), between
    // the two bounds.
    EXPECT_GT (arrow.getRed(), 0x96) << "the arrow fades to 0.3 alpha over the background";
    EXPECT_LT (arrow.getRed(), 0xe6);

    box.setLookAndFeel (nullptr);
}

//==============================================================================
// The error box on screens of several widths: the framework caps the box at
// 0.7 of the screen's width, and the text must still end inside it.
TEST_F (LookTest, TheErrorBoxWindowShowsItsWholeTextOnNarrowAndWideScreens)
{
    // An alert window is a desktop window from its construction.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display (run under Xvfb)";

    const juce::String messages[] = {
        "Sorry, audio file must be longer than 20 seconds.",
        "CPulsor_If::PreProcess() failed with error code 5000003. ",
        "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: 8000 Hz).",
        "QuentorIf::FinishPreAnalysis() failed with error code 3. CPulsor_If::FinishPreAnalysis() failed with error code "
        "5000002. QuentorIf::Process() failed with error code 4. CPulsor_If::CreateInstance() failed with error code 1000001. ",
    };

    for (int screenWidth : { 640, 800, 1024, 1920 })
        for (const auto& message : messages)
        {
            SCOPED_TRACE (juce::String (screenWidth) + " pixels wide: " + message);
            // Only the spaces of the message may be turned into line breaks, as the next check
            // requires.
            const auto shown = look.fitAlertMessage (message, screenWidth);
            EXPECT_EQ (shown.replaceCharacter ('\n', ' '), message) << "only spaces become line breaks";

            // Laid out as the framework lays out a box on a screen that wide.
            juce::Component screen;
            screen.setSize (screenWidth, 1000);
            juce::AlertWindow box ("Error", {}, juce::MessageBoxIconType::WarningIcon);
            box.setLookAndFeel (&look);
            screen.addChildComponent (box);
            box.addButton ("OK", 0);
            // The message is set last, so the layout it triggers already uses the look and
            // includes the OK button.
            box.setMessage (shown);

            // The box may never be wider than the screen it is laid out for.
            EXPECT_LE (box.getRight() - box.getX(), screenWidth);
            EXPECT_EQ (alertbox::darkPixelsAlongRightEdge (box), 0) << "box " << box.getBounds().toString();
            // Detached before the box goes out of scope at the end of the iteration.
            box.setLookAndFeel (nullptr);
        }
}
