/*
 * Wraps one DrawnZone in a horizontally scrolling viewport whose width is the view width times the
 * zoom factor, with its height reduced by the scroll bar and the separator strip. A 20 ms timer
 * moves the playhead, flips the page while following, and keeps the sticky label at the view's
 * left edge. Markers are stored as fractions of the file length and turned back into seconds with
 * the zone's length. A wheel scroll or a scroll-bar move by the user during playback turns
 * following off. Change messages from the zone are rebroadcast to this view's listeners.
 */
#include "app/VYNAudioThumbnail.h"

#include "controllable/audio/PresentLengthReader.h"

#include <cmath>

namespace
{
    constexpr int kTooltipDelayMs = 700;
    constexpr int kPlayheadTimerMs = 20;
    constexpr int kZoomButtonPixels = 24;
    constexpr int kSeparatorPixels = 3;          // grey strip above the scroll bar
    constexpr float kZoomStep = 0.1f;            // each press multiplies the zoom by 1.1 or 0.9
    constexpr float kHintFontHeight = 24.0f;

    const juce::Colour kBackground { 0xffffffff };
    const juce::Colour kSeparator { 0xffbcbcbc };
    const juce::Colour kHintText { 0xff000000 };
}

VYNAudioThumbnail::VYNAudioThumbnail (juce::AudioFormatManager& formatManager)
    : juce::Viewport (juce::String()),
      zone (formatManager),
      formats (formatManager),
      tooltipWindow (nullptr, kTooltipDelayMs)
{
    // false: the viewport does not delete the zone, which is a member.
    setViewedComponent (&zone, false);
    // resized recomputes this size from the real bounds.
    zone.setSize ((int) ((float) getWidth() * zone.getZoomFactor()), getHeight() - getScrollBarThickness());

    for (auto* button : { &zoomInButton, &zoomOutButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    hintLabel.setText ("Press load to open a file, or drag a file here.", juce::dontSendNotification);
    hintLabel.setFont (juce::Font (kHintFontHeight));
    hintLabel.setColour (juce::Label::textColourId, kHintText);
    hintLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (hintLabel);

    // The bar is always shown, so zoneHeight can always subtract its thickness.
    getHorizontalScrollBar().setAutoHide (false);
    startTimer (kPlayheadTimerMs);
    zone.addChangeListener (this);
}

VYNAudioThumbnail::~VYNAudioThumbnail()
{
    zone.removeChangeListener (this);
}

int VYNAudioThumbnail::zoneHeight() const
{
    // For example, height 200 with an 8-pixel scroll bar leaves 189 for the zone.
    return getHeight() - getScrollBarThickness() - kSeparatorPixels;
}

void VYNAudioThumbnail::setFile (const juce::File& file, const juce::AudioFormatReader* reader)
{
    // Clearing first resets the old markers, zoom and following, and sets the length to 0.
    clear();
    hintLabel.setVisible (false);

    // Drawn at the length the file holds, like the analysis and playback.
    if (! file.isDirectory())
        zone.getThumbnail().setReader (vynControllableAudio::createPresentLengthReader (formats, file).release(),
                                       file.hashCode64());

    // A reader without a usable rate leaves the length at 0 rather than infinite.
    if (reader != nullptr && reader->sampleRate > 0.0)
        lengthSeconds = (double) reader->lengthInSamples / reader->sampleRate;

    // Without a usable reader the length stays at the 0 that clear set.
    zone.setLengthSeconds (lengthSeconds);
}

void VYNAudioThumbnail::clear()
{
    zone.clearMarkers();
    hintLabel.setVisible (true);
    lengthSeconds = 0.0;
    zone.setLengthSeconds (0.0);
    zone.setSize (getWidth(), zoneHeight());
    zone.getThumbnail().setSource (nullptr);
    zone.setZoomFactor (1.0f);
    zone.setFollow (true);
}

void VYNAudioThumbnail::addMarker (float timeSeconds, juce::Colour colour, const juce::String& label)
{
    // The negated test also refuses NaN. For example, 30 s in a 120 s file is stored as 0.25.
    if (! (lengthSeconds > 0.0))
        return;

    zone.addMarker ((float) (timeSeconds / lengthSeconds), colour, label);
}

int VYNAudioThumbnail::getNumMarkers() const
{
    return zone.getMarkers().size();
}

float VYNAudioThumbnail::getMarkerTime (int index) const
{
    const auto& markers = zone.getMarkers();

    if (! juce::isPositiveAndBelow (index, markers.size()))
        return 0.0f;

    return (float) (markers.getReference (index).fraction * zone.getLengthSeconds());
}

void VYNAudioThumbnail::setPlaying (bool isPlaying)
{
    // Following is turned on only when playback starts, so the owner's repeated pushes while
    // playing do not undo the user's scroll.
    if (isPlaying && ! zone.isPlaying())
        zone.setFollow (true);

    zone.setPlaying (isPlaying);
}

void VYNAudioThumbnail::setPlayPosition (double seconds)
{
    zone.setPlayPosition (seconds);
}

double VYNAudioThumbnail::getClickedTime() const
{
    return zone.getClickedTime();
}

void VYNAudioThumbnail::setFollow (bool shouldFollow)
{
    zone.setFollow (shouldFollow);
}

void VYNAudioThumbnail::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A mainly vertical wheel zooms; a mainly sideways one scrolls.
    if (std::abs (wheel.deltaX) < std::abs (wheel.deltaY))
    {
        // Zoom around the mouse: the piece under it stays under it.
        const int mouseInView = e.getEventRelativeTo (this).x;
        const int mouseInZone = e.getEventRelativeTo (&zone).x;
        // For example, the mouse at zone x 300 of width 1000 gives 0.3; after zooming to 1100 the
        // view starts at 330 minus the mouse's x in the view.
        const float fraction = zone.getWidth() > 0 ? (float) mouseInZone / (float) zone.getWidth() : 0.0f;

        zone.zoom (wheel.deltaY);
        setViewPosition ((int) ((float) zone.getWidth() * fraction - (float) mouseInView), 0);
    }
    else
    {
        // deltaX is a fraction of the view width: 0.1 on an 800-pixel view moves it 80 pixels.
        setViewPosition ((int) ((float) getViewPositionX() - (float) getViewWidth() * wheel.deltaX),
                         getViewPositionY());

        if (zone.isPlaying())
            zone.setFollow (false);
    }

    zone.updateStickyLabel (getViewPositionX());
}

void VYNAudioThumbnail::paint (juce::Graphics& g)
{
    g.fillAll (kBackground);
    g.setColour (kSeparator);
    g.fillRect (0, zoneHeight(), getWidth(), kSeparatorPixels);
}

void VYNAudioThumbnail::resized()
{
    // The base lays out its scroll bars first, so the view sizes read below are current.
    juce::Viewport::resized();

    const int w = getWidth();
    zoomOutButton.setBounds (w - 2 * kZoomButtonPixels, 0, kZoomButtonPixels, kZoomButtonPixels);
    zoomInButton.setBounds (w - kZoomButtonPixels, 0, kZoomButtonPixels, kZoomButtonPixels);

    // Keep the same part of the piece at the left edge across the resize.
    const int x0 = getViewPositionX();
    const int y0 = getViewPositionY();
    const int oldWidth = zone.getWidth();

    zone.setSize ((int) ((float) w * zone.getZoomFactor()), zoneHeight());

    // The left edge keeps its proportion: x 200 of width 1000 becomes 300 of 1500. The + 0.5 and
    // floor round the result, and a width of 0 gives 0 instead of a division by zero.
    const int newX = oldWidth == 0 ? 0
                                   : (int) std::floor ((float) x0 / (float) oldWidth * (float) zone.getWidth() + 0.5f);
    setViewPosition (newX, y0);

    zone.updateStickyLabel (getViewPositionX());
    hintLabel.setBounds (getLocalBounds());
}

void VYNAudioThumbnail::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // Only the horizontal bar is handled here; any other bar goes to the base.
    if (bar != &getHorizontalScrollBar())
    {
        juce::Viewport::scrollBarMoved (bar, newRangeStart);
        return;
    }

    const int newX = juce::roundToInt (newRangeStart);

    // The viewport moves its scroll bar after every change of the view
    // position, and the bar reports that back later; only a move that did
    // not come from the view itself is the user's.
    if (newX == getViewPositionX())
        return;

    if (zone.isPlaying())
        zone.setFollow (false);

    setViewPosition (newX, getViewPositionY());
    zone.updateStickyLabel (getViewPositionX());
}

void VYNAudioThumbnail::buttonClicked (juce::Button* button)
{
    if (button == &zoomInButton)
        zone.zoom (kZoomStep);
    else if (button == &zoomOutButton)
        zone.zoom (-kZoomStep);
}

void VYNAudioThumbnail::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the zone's messages are forwarded.
    if (source == &zone)
        sendChangeMessage();
}

void VYNAudioThumbnail::timerCallback()
{
    zone.updatePlayhead();

    // For example, with a view from 0 to 800, a playhead at 801 starts the view at 801.
    if (zone.isPlaying() && zone.isFollowing())
    {
        // Page flip: the playhead goes on from the left edge of the view.
        const int p = zone.getPlayhead().getX();

        if (p > getViewPositionX() + getViewWidth() || p < getViewPositionX())
            setViewPosition (p, 0);
    }

    // Runs on every tick, whether or not the view moved.
    zone.updateStickyLabel (getViewPositionX());
}
