#pragma once

#include "app/DrawnZone.h"

/*
    The waveform view: a horizontally scrolling, zoomable viewport around one
    DrawnZone, with "+" and "-" zoom buttons over its top-right corner and a
    hint that covers the whole view while no file is loaded. During playback
    the view follows the playhead page by page until the user zooms, scrolls
    or wheels sideways; a click on the waveform, a new start of playback or
    setFollow turns following on again.

    A click on the waveform records the clicked time (getClickedTime) and
    makes the view broadcast one change message. Message thread only.
*/
class VYNAudioThumbnail : public juce::Viewport,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::Timer,
                          public juce::ChangeBroadcaster
{
public:
    // formatManager: opens the files to draw; must outlive the view.
    explicit VYNAudioThumbnail (juce::AudioFormatManager& formatManager);
    ~VYNAudioThumbnail() override;

    //==============================================================================
    // Shows the file's waveform; reader gives its length. Clears the view first.
    void setFile (const juce::File& file, const juce::AudioFormatReader* reader);

    // Back to empty: no zones, the hint shown, length 0, zoom 1, following.
    void clear();

    // Adds a zone starting at timeSeconds and running to the end of the file
    // (or to the next marker added). Ignored while no file length is known.
    void addMarker (float timeSeconds, juce::Colour colour, const juce::String& label);

    int getNumMarkers() const;

    // Start of marker i's zone in seconds; 0 for an index outside the markers.
    float getMarkerTime (int index) const;

    // Pushed by the owner's timer: whether the transport plays, and where (seconds).
    void setPlaying (bool isPlaying);
    void setPlayPosition (double seconds);

    // Time of the last click on the waveform, in seconds.
    double getClickedTime() const;

    void setFollow (bool shouldFollow);

    DrawnZone& getZone() noexcept                       { return zone; }
    juce::Button& getZoomInButton() noexcept            { return zoomInButton; }
    juce::Button& getZoomOutButton() noexcept           { return zoomOutButton; }
    juce::Label& getHintLabel() noexcept                { return hintLabel; }

    //==============================================================================
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

private:
    int zoneHeight() const;

    DrawnZone zone;
    juce::AudioFormatManager& formats;  // opens the files to draw; outlives the view
    juce::TextButton zoomInButton { "+" };
    juce::TextButton zoomOutButton { "-" };
    juce::Label hintLabel;
    double lengthSeconds = 0.0;
    juce::TooltipWindow tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VYNAudioThumbnail)
};
