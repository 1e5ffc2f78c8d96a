/*
 * Shows a waveform with coloured segment zones and a playhead. Each zone is built from three child
 * components (line, fill, label) kept in parts at the same index as its marker in markers.
 * addMarker places the new zone and cuts the previous one short. layoutZones, run by resized,
 * rebuilds every position from the stored fractions, so the setSize in zoom moves everything.
 * mouseDown turns a click's x into seconds and broadcasts it, while updatePlayhead reads the
 * playing, playPosition and lengthSeconds values set through the setters.
 */
#include "app/DrawnZone.h"

namespace
{
    constexpr int kThumbnailCacheSize = 5;             // thumbnails kept by the cache
    // Each thumbnail sample summarises 128 samples of the file, which sets how detailed the
    // waveform is.
    constexpr int kSourceSamplesPerThumbnailSample = 128;
    constexpr int kWaveformTopPixels = 20;             // strip above the waveform
    constexpr float kLineWidthPixels = 1.5f;           // marker lines and playhead
    constexpr double kLabelInsetPixels = 3.0;
    constexpr int kLabelHeightPixels = 24;
    constexpr float kMinZoom = 1.0f;
    constexpr float kMaxZoom = 100.0f;

    const juce::Colour kLineColour { 0xffff0000 };
    const juce::Colour kPlayheadColour { 0xffffffff };

    // Sets a full-height rectangle from the top edge, starting at x; every line, zone fill and the
    // playhead are placed this way.
    void placeRectangle (juce::DrawableRectangle& rectangle, float x, float width, float height)
    {
        rectangle.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (x, 0.0f, width, height)));
    }
}

DrawnZone::DrawnZone (juce::AudioFormatManager& formatManager)
    : thumbnailCache (kThumbnailCacheSize),
      thumbnail (kSourceSamplesPerThumbnailSample, formatManager, thumbnailCache)
{
    playhead.setFill (kPlayheadColour);
    addAndMakeVisible (playhead);
    thumbnail.addChangeListener (this);
}

DrawnZone::~DrawnZone()
{
    thumbnail.removeChangeListener (this);
}

void DrawnZone::mouseDown (const juce::MouseEvent& e)
{
    // A click puts the view back into following the playhead, which zoom turns off while playing.
    follow = true;

    // A zero width leaves clickedTime unchanged instead of dividing by zero. Otherwise the x
    // fraction, rounded to float, scales the file length: x 250 of width 1000 in an 8 s file gives
    // 2.0 s.
    if (getWidth() > 0)
        clickedTime = (double) (float) ((double) e.x / (double) getWidth()) * lengthSeconds;

    // Listeners read the time through getClickedTime; the broadcast is asynchronous, so several
    // quick clicks may arrive as one message.
    sendChangeMessage();
}

void DrawnZone::paint (juce::Graphics& g)
{
    // The waveform spans the whole component width below the top strip, so zooming, which widens
    // the component, stretches it.
    thumbnail.drawChannels (g, { 0, kWaveformTopPixels, getWidth(), getHeight() - kWaveformTopPixels },
                            0.0, thumbnail.getTotalLength(), 1.0f);
}

void DrawnZone::resized()
{
    layoutZones();
}

void DrawnZone::zoom (float delta)
{
    // The change is multiplicative: factor 2 with delta 0.5 gives 3, and delta -0.9 from 1.5 gives
    // 0.15, which is then clamped to 1.
    zoomFactor = zoomFactor + delta * zoomFactor;

    if (zoomFactor < kMinZoom)
        zoomFactor = kMinZoom;
    else if (zoomFactor >= kMaxZoom)
        zoomFactor = kMaxZoom;

    // A changed size calls resized, which lays out every zone again; the playhead is not part of
    // that layout and is placed next.
    setSize ((int) ((float) getParentWidth() * zoomFactor), getHeight());
    updatePlayhead();

    if (playing)
        follow = false;
}

void DrawnZone::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The thumbnail broadcasts as more of the file is read, so the waveform repaints while it
    // fills in.
    if (source == &thumbnail)
        repaint();
}

void DrawnZone::addMarker (float fraction, juce::Colour colour, const juce::String& label)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    markers.add ({ fraction, colour, label });

    const float x = width * fraction;
    const float zoneWidth = width - x;

    // The previous zone ran to the right end and now stops at x. Its marker is second to last
    // because the new one was just added. On width 1000, with the previous marker at 0.2 and the
    // new one at 0.5, the previous zone spans 200 to 500 and the new one 500 to 1000.
    if (auto* previous = parts.getLast())
    {
        const float p = width * markers.getReference (markers.size() - 2).fraction;
        placeRectangle (*previous->zone, p, x - p, height);
        previous->label->setBounds ((int) (p + kLabelInsetPixels), 0, (int) (x - p), kLabelHeightPixels);
    }

    auto newParts = std::make_unique<ZoneParts>();

    newParts->line = std::make_unique<juce::DrawableRectangle>();
    placeRectangle (*newParts->line, x, kLineWidthPixels, height);
    newParts->line->setFill (kLineColour);
    addAndMakeVisible (*newParts->line);

    newParts->zone = std::make_unique<juce::DrawableRectangle>();
    placeRectangle (*newParts->zone, x, zoneWidth, height);
    newParts->zone->setFill (colour);
    addAndMakeVisible (*newParts->zone);

    newParts->label = std::make_unique<juce::Label>();
    newParts->label->setText (label, juce::dontSendNotification);
    newParts->label->setBounds ((int) (x + kLabelInsetPixels), 0, (int) zoneWidth, kLabelHeightPixels);
    // The label only shows its text: a click in the strip it covers is a
    // click on the waveform, like anywhere else in the zone.
    newParts->label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*newParts->label);
    newParts->label->setTooltip (label);

    // parts takes ownership at the same index as the marker, which layoutZones and
    // updateStickyLabel rely on.
    parts.add (newParts.release());

    // The playhead must stay in front of every zone.
    removeChildComponent (&playhead);
    // Re-adding makes it the last child; addChildComponent leaves its visibility as updatePlayhead
    // last set it.
    addChildComponent (playhead);
}

void DrawnZone::clearMarkers()
{
    parts.clear();
    markers.clear();
}

float DrawnZone::zoneEnd (int index) const
{
    const auto width = (float) getWidth();
    // With markers at 0.2 and 0.5 on width 1000, zone 0 ends at 500 and the last zone ends at
    // 1000.
    return index + 1 < markers.size() ? width * markers.getReference (index + 1).fraction : width;
}

void DrawnZone::layoutZones()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // Positions come from the stored fractions, so a resize keeps every zone at the same share of
    // the width; this also puts back any label that updateStickyLabel moved.
    for (int i = 0; i < markers.size(); ++i)
    {
        const float x = width * markers.getReference (i).fraction;
        const float zoneWidth = zoneEnd (i) - x;
        auto& zoneParts = *parts.getUnchecked (i);

        placeRectangle (*zoneParts.line, x, kLineWidthPixels, height);
        zoneParts.label->setBounds ((int) (x + kLabelInsetPixels), 0, (int) zoneWidth, kLabelHeightPixels);
        placeRectangle (*zoneParts.zone, x, zoneWidth, height);
    }
}

void DrawnZone::updateStickyLabel (int viewX)
{
    const int count = markers.size();

    if (count == 0)
        return;

    // Zone edges come from the placed line components in whole pixels, not from the fractions.
    auto leftEdge = [this] (int i) { return parts.getUnchecked (i)->line->getX(); };

    int index = -1;

    for (int i = 0; i < count - 1; ++i)
    {
        if (leftEdge (i) <= viewX && viewX <= leftEdge (i + 1))
        {
            index = i;
            break;
        }
    }

    // No pair of edges holds viewX. Either viewX lies before the first line, where no label moves,
    // or it lies past the last line, in the last zone.
    if (index < 0)
    {
        if (leftEdge (count - 1) > viewX)
            return;

        index = count - 1;
    }

    // The label starts 3 px right of viewX and ends 3 px before the zone's end: viewX 300 in a
    // zone ending at 500 gives x 303 and width 194.
    parts.getUnchecked (index)->label->setBounds (viewX + (int) kLabelInsetPixels, 0,
                                                  (int) (zoneEnd (index) - (float) viewX - 2.0 * kLabelInsetPixels),
                                                  kLabelHeightPixels);
}

void DrawnZone::updatePlayhead()
{
    // The playhead is hidden without a length, which also avoids dividing by zero. At 30 s of a
    // 120 s file on a 2000 px zone, the line sits at 500.
    if (playing && lengthSeconds > 0.0)
    {
        const float x = (float) (playPosition / lengthSeconds) * (float) getWidth();
        placeRectangle (playhead, x, kLineWidthPixels, (float) getHeight());
        playhead.setVisible (true);
    }
    else
    {
        playhead.setVisible (false);
    }
}
