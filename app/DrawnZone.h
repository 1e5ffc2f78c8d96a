#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/*
    The wide content of the waveform view: the loaded file's waveform, drawn
    by the framework's audio thumbnail (read on the cache's background
    thread), one coloured zone per segment with a red line at its start and a
    label strip along its top, and the white playhead, which always stays the
    front-most child. Its width is the view's width times the zoom factor.

    A click records the clicked time and broadcasts a change message. Message
    thread only.
*/

// One segment start, in the order added.
struct ZoneMarker
{
    float fraction = 0.0f;    // segment start as a fraction 0 … 1 of the file's length
    juce::Colour colour;      // zone colour, with its alpha
    juce::String label;       // text of the zone's label
};

// The components of one marker. They are children of the zone; deleting
// them takes them out of it.
struct ZoneParts
{
    std::unique_ptr<juce::DrawableRectangle> line;
    std::unique_ptr<juce::DrawableRectangle> zone;
    std::unique_ptr<juce::Label> label;
};

class DrawnZone : public juce::Component,
                  public juce::ChangeListener,
                  public juce::ChangeBroadcaster
{
public:
    // formatManager: opens the files given to the thumbnail; must outlive the zone.
    explicit DrawnZone (juce::AudioFormatManager& formatManager);
    ~DrawnZone() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Multiplies the zoom by (1 + delta), kept within 1 … 100, and resizes the
    // zone to the parent's width times the new factor. Zooming while playing
    // stops the view from following the playhead.
    virtual void zoom (float delta);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    // Adds a zone from fraction (0 … 1 of the width) to the right end; the
    // previous zone now ends here.
    void addMarker (float fraction, juce::Colour colour, const juce::String& label);

    // Deletes every zone and marker.
    void clearMarkers();

    // Places every line, zone and label for the current size.
    void layoutZones();

    // Moves the label of the zone under the view's left edge (viewX, zone
    // pixels) to that edge, so it stays readable while scrolled.
    void updateStickyLabel (int viewX);

    // Shows the playhead at the play position while playing, else hides it.
    void updatePlayhead();

    //==============================================================================
    juce::AudioThumbnail& getThumbnail() noexcept                 { return thumbnail; }
    const juce::Array<ZoneMarker>& getMarkers() const noexcept    { return markers; }
    const ZoneParts* getParts (int index) const noexcept          { return parts[index]; }
    const juce::DrawableRectangle& getPlayhead() const noexcept   { return playhead; }

    float getZoomFactor() const noexcept                { return zoomFactor; }
    void setZoomFactor (float factor) noexcept          { zoomFactor = factor; }
    bool isFollowing() const noexcept                   { return follow; }
    void setFollow (bool shouldFollow) noexcept         { follow = shouldFollow; }
    bool isPlaying() const noexcept                     { return playing; }
    void setPlaying (bool isNowPlaying) noexcept        { playing = isNowPlaying; }
    double getPlayPosition() const noexcept             { return playPosition; }
    void setPlayPosition (double seconds) noexcept      { playPosition = seconds; }
    double getLengthSeconds() const noexcept            { return lengthSeconds; }
    void setLengthSeconds (double seconds) noexcept     { lengthSeconds = seconds; }
    double getClickedTime() const noexcept              { return clickedTime; }

private:
    // Right end of marker i's zone in pixels: the next marker, or the width.
    float zoneEnd (int index) const;

    juce::AudioThumbnailCache thumbnailCache;
    juce::AudioThumbnail thumbnail;
    juce::Array<ZoneMarker> markers;
    juce::OwnedArray<ZoneParts> parts;
    juce::DrawableRectangle playhead;
    float zoomFactor = 1.0f;         // content width / view width, 1 … 100
    bool follow = true;              // the view follows the playhead
    bool playing = false;            // the transport plays
    double playPosition = 0.0;       // seconds
    double lengthSeconds = 0.0;      // 0 when empty
    double clickedTime = 0.0;        // seconds, of the last click

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawnZone)
};
