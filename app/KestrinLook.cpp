/*
 * Gives the program a flat grey look on top of the framework's second-generation look-and-feel.
 * The constructor sets the label, button, scroll bar, progress bar and combo box colours. The
 * three drawing overrides read those colours back through findColour, so a widget with its own
 * colour still takes part. createAlertWindow measures the display, then has fitAlertMessage wrap
 * the text with the alert font before the base class builds the box.
 */
#include "app/KestrinLook.h"

namespace
{
    const juce::Colour kDarkGrey { 0xff333333 };
    const juce::Colour kLabelGrey { 0xff4b4b4b };
    const juce::Colour kMidGrey { 0xff969696 };
    const juce::Colour kLightGrey { 0xffe6e6e6 };

    constexpr float kButtonCornerSize = 4.0f;

    // The framework's message box: at most this share of the screen's width,
    // of which the icon and the margins take kAlertTextInset pixels; a few
    // pixels more are kept free for rounding between measuring and layout.
    constexpr float kAlertMaxScreenShare = 0.7f;
    constexpr int kAlertTextInset = 80 + 4 * 10;
    constexpr int kAlertSpareWidth = 10;
}

KestrinLook::KestrinLook()
{
    setColour (juce::Label::textColourId, kLabelGrey);
    setColour (juce::TextButton::textColourOffId, kDarkGrey);
    setColour (juce::TextButton::textColourOnId, kDarkGrey);
    setColour (juce::ScrollBar::backgroundColourId, kLightGrey);
    setColour (juce::ScrollBar::trackColourId, kLightGrey);
    setColour (juce::ScrollBar::thumbColourId, kMidGrey);
    setColour (juce::ProgressBar::foregroundColourId, kMidGrey);
    setColour (juce::ComboBox::backgroundColourId, kLightGrey);
    setColour (juce::ComboBox::buttonColourId, kMidGrey);
    setColour (juce::ComboBox::outlineColourId, kMidGrey);
    setColour (juce::ComboBox::arrowColourId, kMidGrey);
}

KestrinLook::~KestrinLook() = default;

void KestrinLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Focus brightens the colour by 1.3 and its absence dims it by 0.9; a disabled button's alpha
    // is multiplied by 0.5. Both feed the strength of the two strokes below, not the fill.
    auto baseColour = backgroundColour.withMultipliedBrightness (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                      .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    // A pressed button takes precedence over a hovered one; pressing shifts the colour twice as
    // far as hovering.
    if (shouldDrawButtonAsDown)
        baseColour = baseColour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (0.1f);

    // One pixel less than the bounds, with the outline placed at 0.5, so a 1-pixel stroke stays
    // inside the component.
    const float width = (float) button.getWidth() - 1.0f;
    const float height = (float) button.getHeight() - 1.0f;

    if (width <= 0.0f || height <= 0.0f)
        return;

    // A side that touches a neighbouring button keeps its corners square.
    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop();
    const bool flatOnBottom = button.isConnectedOnBottom();

    juce::Path outline;
    // The four flags are top-left, top-right, bottom-left and bottom-right. A corner stays rounded
    // only when neither of its two sides is connected.
    outline.addRoundedRectangle (0.5f, 0.5f, width, height, kButtonCornerSize, kButtonCornerSize,
                                 ! (flatOnLeft || flatOnTop),
                                 ! (flatOnRight || flatOnTop),
                                 ! (flatOnLeft || flatOnBottom),
                                 ! (flatOnRight || flatOnBottom));

    // The fill is always light grey at the bottom and white at the top, whatever the button's
    // colour.
    g.setGradientFill (juce::ColourGradient (kLightGrey, width / 2.0f, height,
                                             juce::Colours::white, width / 2.0f, 0.0f, false));
    g.fillPath (outline);

    const float brightness = baseColour.getBrightness();
    const float alpha = baseColour.getFloatAlpha();

    // A faint highlight just inside the top edge, then the outline itself.
    g.setColour (juce::Colours::white.withAlpha (0.4f * alpha * brightness * brightness));
    // The outline is moved down a pixel and squeezed so that its top edge falls just inside the
    // real one. Its alpha grows with the square of the brightness: brightness 0.5 and alpha 0.9
    // give 0.4 × 0.9 × 0.25 = 0.09.
    g.strokePath (outline, juce::PathStrokeType (1.0f),
                  juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (height - 1.6f) / height));

    g.setColour (juce::Colours::black.withAlpha (0.4f * alpha));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void KestrinLook::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    // An enabled box with the focus gets a 2-pixel frame in the button colour; any other gets a
    // 1-pixel frame in the outline colour.
    if (box.isEnabled() && box.hasKeyboardFocus (false))
    {
        g.setColour (box.findColour (juce::ComboBox::buttonColourId));
        g.drawRect (0, 0, width, height, 2);
    }
    else
    {
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRect (0, 0, width, height, 1);
    }

    const float bx = (float) buttonX;
    const float by = (float) buttonY;
    const float bw = (float) buttonW;
    const float bh = (float) buttonH;

    juce::Path arrows;
    // The tip of the up triangle is at 25 % of the button height and its base at 45 %. The down
    // triangle mirrors it, from 55 % to 75 %, leaving a 10 % gap between them.
    arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.25f,
                        bx + bw * 0.7f, by + bh * 0.45f,
                        bx + bw * 0.3f, by + bh * 0.45f);
    arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.75f,
                        bx + bw * 0.7f, by + bh * 0.55f,
                        bx + bw * 0.3f, by + bh * 0.55f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

void KestrinLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                                   double progress, const juce::String& textToShow)
{
    // Written as a negated range test, so NaN goes to the base class as well, along with negative
    // (indeterminate) progress and 1 or more.
    if (! (progress >= 0.0 && progress < 1.0))
    {
        LookAndFeel_V2::drawProgressBar (g, progressBar, width, height, progress, textToShow);
        return;
    }

    const auto background = progressBar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = progressBar.findColour (juce::ProgressBar::foregroundColourId);

    g.fillAll (background);

    // The bar fills inside a 1-pixel border. For a width of 102 and progress 0.5, it fills 50 of
    // the 100 inner pixels.
    const int filled = juce::jlimit (0, width - 2, juce::roundToInt ((width - 2) * progress));
    g.setColour (foreground);
    g.fillRect (1, 1, filled, height - 2);

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

juce::AlertWindow* KestrinLook::createAlertWindow (const juce::String& title, const juce::String& message,
                                                  const juce::String& button1, const juce::String& button2,
                                                  const juce::String& button3, juce::MessageBoxIconType iconType,
                                                  int numButtons, juce::Component* associatedComponent)
{
    // The screen the box measures while it is laid out: the one a component
    // of no size at the origin belongs to, as the new box is.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect ({});
    // Without a display the width is 0, which makes fitAlertMessage return the message unchanged.
    const int screenWidth = display != nullptr ? display->userArea.getWidth() : 0;
    return LookAndFeel_V2::createAlertWindow (title, fitAlertMessage (message, screenWidth), button1, button2, button3,
                                              iconType, numButtons, associatedComponent);
}

juce::String KestrinLook::fitAlertMessage (const juce::String& message, int screenWidth)
{
    // On a screen 1000 pixels wide, a line may take 1000 × 0.7 − (120 + 10) = 570 pixels.
    const float maxLineWidth = (float) screenWidth * kAlertMaxScreenShare - (float) (kAlertTextInset + kAlertSpareWidth);

    // Also returns unchanged on screens too narrow for any text: 185 pixels or less.
    if (screenWidth <= 0 || maxLineWidth <= 0.0f)
        return message;

    const auto font = getAlertWindowMessageFont();
    juce::StringArray lines;

    // Existing line breaks are kept, and each paragraph is wrapped on its own.
    for (const auto& paragraph : juce::StringArray::fromLines (message))
    {
        juce::StringArray words;
        words.addTokens (paragraph, " ", {});
        // For an empty paragraph, words[0] is an empty string, so the empty line is kept.
        juce::String line = words[0];

        for (int i = 1; i < words.size(); ++i)
        {
            const auto longer = line + " " + words[i];

            // Greedy wrapping: a word joins the line while the joined line fits. A single word
            // wider than the limit still gets a line of its own, unbroken.
            if (font.getStringWidthFloat (longer) <= maxLineWidth)
            {
                line = longer;
            }
            else
            {
                lines.add (line);
                line = words[i];
            }
        }

        lines.add (line);
    }

    return lines.joinIntoString ("\n");
}
