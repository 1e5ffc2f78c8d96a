/*
 * Drives the waveform view VYNAudioThumbnail and its DrawnZone layer as the app does, then checks
 * pixel positions, zoom factors, follow state and drawn colours. WaveformViewTest writes a quiet
 * 60 s sine at 8 kHz once per suite and gives each test a new 1000 by 200 view; loadTestFile hands
 * that view the file through a reader the fixture keeps. ZoneLayoutTest instead works on a lone
 * 1000 by 150 DrawnZone inside a plain parent. Timer callbacks are called directly, and
 * pumpMessages runs the message loop so that posted clicks, change messages and scroll-bar updates
 * arrive before each check.
 */
#include "app/VYNAudioThumbnail.h"
#include "controllable/audio/PresentLengthReader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisTestAudio.h"

namespace
{
    constexpr double kFileRate = 8000.0;
    constexpr double kFileSeconds = 60.0;
    constexpr float kWaveAmplitude = 0.1f;    // keeps the waveform to the middle of the zone

    // A quiet 60-second sine.
    juce::AudioBuffer<float> quietSine()
    {
        // 8000 frames a second for 60 s gives 480000 frames on one channel.
        juce::AudioBuffer<float> buffer (1, (int) (kFileRate * kFileSeconds));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, kWaveAmplitude * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / (float) kFileRate));

        return buffer;
    }

    // Counts change broadcasts. These arrive through the message loop, so tests pump messages
    // before reading count.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    void pumpMessages (int milliseconds = 40)
    {
        // Runs the JUCE dispatch loop for the given time, delivering whatever was posted in the
        // meantime.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    juce::MouseEvent mouseEventAt (juce::Component& component, float x, float y)
    {
        const auto now = juce::Time::getCurrentTime();
        // The component serves as both event and originating component, at the same position, for
        // a single click with no modifiers.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, { x, y }, now, 1, false);
    }

    juce::MouseWheelDetails wheel (float dx, float dy)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = dx;
        details.deltaY = dy;
        return details;
    }
}

class WaveformViewTest : public ::testing::Test
{
protected:
    // Written once for the whole suite, in a folder of this process.
    static void SetUpTestSuite()
    {
        // A raw pointer freed in TearDownTestSuite. testFile is static, so every test opens the
        // same file, and one test writes a cut copy into this folder.
        folder = new analysistest::TempFolder();
        testFile = folder->write ("sine.wav", quietSine(), kFileRate);
    }

    static void TearDownTestSuite() { delete folder; }

    WaveformViewTest()
    {
        formatManager.registerBasicFormats();
        view = std::make_unique<VYNAudioThumbnail> (formatManager);
        // The 1000 px width underlies every pixel figure in the tests below.
        view->setSize (1000, 200);
    }

    ~WaveformViewTest() override
    {
        // setFile was given reader.get(), so the view is destroyed before the reader it was
        // handed.
        view.reset();
        reader.reset();
    }

    void loadTestFile()
    {
        reader.reset (formatManager.createReaderFor (testFile));
        ASSERT_NE (reader, nullptr);
        view->setFile (testFile, reader.get());
    }

    static analysistest::TempFolder* folder;
    static juce::File testFile;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<VYNAudioThumbnail> view;
};

analysistest::TempFolder* WaveformViewTest::folder = nullptr;
juce::File WaveformViewTest::testFile;

//==============================================================================
// The zone layer on its own, inside a plain parent standing for the viewport.
class ZoneLayoutTest : public ::testing::Test
{
protected:
    ZoneLayoutTest()
    {
        formatManager.registerBasicFormats();
        parent.setSize (1000, 200);
        parent.addAndMakeVisible (zone);
        zone.setSize (1000, 150);
    }

    // Declared first, so the JUCE GUI environment exists before the parent and zone are built and
    // outlives them.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formatManager;
    juce::Component parent;
    // Declared after formatManager, which it takes by reference, so formatManager is built first
    // and destroyed after it.
    DrawnZone zone { formatManager };
};

TEST_F (ZoneLayoutTest, FourMarkersGiveQuarterZonesAndFollowAResize)
{
    const float fractions[] = { 0.0f, 0.25f, 0.5f, 0.75f };

    for (float fraction : fractions)
    {
        zone.addMarker (fraction, juce::Colours::blue.withAlpha (0.4f), "");
        // The playhead must remain the last child, in front of every marker's parts.
        EXPECT_EQ (zone.getChildComponent (zone.getNumChildComponents() - 1), &zone.getPlayhead())
            << "the playhead stays in front after adding " << fraction;
    }

    for (int width : { 1000, 2000 })
    {
        SCOPED_TRACE ("zone width " + juce::String (width));
        zone.setSize (width, 150);
        // width / 4 gives 250 px at 1000 and 500 px at 2000, so each marker's zone runs up to the
        // next marker.
        const int quarter = width / 4;

        for (int i = 0; i < 4; ++i)
        {
            const auto* parts = zone.getParts (i);
            const int x = i * quarter;
            EXPECT_EQ (parts->zone->getBounds(), juce::Rectangle<int> (x, 0, quarter, 150)) << "zone " << i;
            EXPECT_EQ (parts->line->getBounds(), juce::Rectangle<int> (x, 0, 2, 150)) << "line " << i << " (1.5 px wide)";
            // Labels start 3 px to the right of their line, take their zone's width and sit in a
            // 24 px strip.
            EXPECT_EQ (parts->label->getBounds(), juce::Rectangle<int> (x + 3, 0, quarter, 24)) << "label " << i;
            bool clicksSelf = true, clicksChildren = true;
            parts->zone->getInterceptsMouseClicks (clicksSelf, clicksChildren);
            EXPECT_FALSE (clicksSelf) << "zones let clicks through to the waveform";
        }
    }
}

TEST_F (ZoneLayoutTest, StickyLabelFollowsTheViewsLeftEdge)
{
    for (float fraction : { 0.1f, 0.25f, 0.5f, 0.75f })
        zone.addMarker (fraction, juce::Colours::green, "");

    // Markers fall at 100, 250, 500 and 750 px. The sticking label moves to viewX + 3, and its
    // width is what is left of its zone less 6 px, never below 0: 500 - 300 - 6 = 194 in the
    // second zone, 250 - 100 - 6 = 144 on the first line, 0 at a zone's end.
    struct Row { const char* what; int viewX; int label; juce::Rectangle<int> bounds; };
    const Row rows[] = {
        { "inside the second zone", 300, 1, { 303, 0, 194, 24 } },
        { "on a line: the zone that ends there is taken first", 500, 1, { 503, 0, 0, 24 } },
        { "inside the last zone, which runs to the right end", 800, 3, { 803, 0, 194, 24 } },
        { "at the very right end", 1000, 3, { 1003, 0, 0, 24 } },
        { "on the first line", 100, 0, { 103, 0, 144, 24 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Restores every label first, so each row starts from the plain layout, not from the
        // previous row's move.
        zone.layoutZones();
        zone.updateStickyLabel (row.viewX);

        for (int i = 0; i < 4; ++i)
        {
            // The unmoved bounds: x is 1000 × fraction + 3, truncated, and the width runs to the
            // next marker or the right end. For the marker at 0.25 that gives x 253 and width 250.
            const auto laidOut = juce::Rectangle<int> ((int) (1000.0f * zone.getMarkers()[i].fraction + 3.0f), 0,
                                                       (int) ((i < 3 ? 1000.0f * zone.getMarkers()[i + 1].fraction : 1000.0f)
                                                              - 1000.0f * zone.getMarkers()[i].fraction), 24);
            EXPECT_EQ (zone.getParts (i)->label->getBounds(), i == row.label ? row.bounds : laidOut) << "label " << i;
        }
    }

    SCOPED_TRACE ("before the first line nothing moves");
    zone.layoutZones();
    const auto before = zone.getParts (0)->label->getBounds();
    // 50 lies before the first line at 100, so no zone holds it and the label keeps its place.
    zone.updateStickyLabel (50);
    EXPECT_EQ (zone.getParts (0)->label->getBounds(), before);
}

TEST_F (ZoneLayoutTest, PlayheadShowsOnlyWhilePlayingAFileWithLength)
{
    zone.setLengthSeconds (60.0);
    zone.setPlayPosition (15.0);
    zone.updatePlayhead();
    EXPECT_FALSE (zone.getPlayhead().isVisible()) << "stopped";

    zone.setPlaying (true);
    zone.updatePlayhead();
    EXPECT_TRUE (zone.getPlayhead().isVisible());
    // 15 s of 60 s across 1000 px is x 250. The playhead is 2 px wide and spans the zone's 150 px.
    EXPECT_EQ (zone.getPlayhead().getBounds(), juce::Rectangle<int> (250, 0, 2, 150));

    zone.setLengthSeconds (0.0);
    zone.updatePlayhead();
    EXPECT_FALSE (zone.getPlayhead().isVisible()) << "no file";
}

TEST_F (ZoneLayoutTest, ZoomIsClampedAndTurnsFollowOffOnlyWhilePlaying)
{
    // The expected factor is startFactor × (1 + delta), held between 1 and 100, and the width is
    // the parent's 1000 px times it. So 2 × 0.9 gives 1.8 and 1800 px, while 95 × 1.1 = 104.5 is
    // held at 100.
    struct Row { const char* what; float startFactor; float delta; bool playing; float factor; int width; bool follow; };
    const Row rows[] = {
        { "zooming in multiplies by 1.1", 1.0f, 0.1f, false, 1.1f, 1100, true },
        { "zooming out at 1 stays at 1", 1.0f, -0.1f, false, 1.0f, 1000, true },
        { "the zoom never exceeds 100", 95.0f, 0.1f, false, 100.0f, 100000, true },
        { "zooming while playing stops following", 2.0f, -0.1f, true, 1.8f, 1800, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Each row sets factor, playing and follow itself, so no row depends on the one before.
        zone.setZoomFactor (row.startFactor);
        zone.setPlaying (row.playing);
        zone.setFollow (true);
        zone.zoom (row.delta);
        EXPECT_FLOAT_EQ (zone.getZoomFactor(), row.factor);
        EXPECT_EQ (zone.getWidth(), row.width);
        EXPECT_EQ (zone.isFollowing(), row.follow);
    }
}

//==============================================================================
TEST_F (WaveformViewTest, StartsEmptyWithTheHint)
{
    EXPECT_TRUE (view->getHintLabel().isVisible());
    EXPECT_EQ (view->getHintLabel().getText(), "Press load to open a file, or drag a file here.");
    EXPECT_EQ (view->getHintLabel().getBounds(), view->getLocalBounds());
    // The two 24 px zoom buttons sit in the top-right corner, at 1000 - 2 × 24 = 952 and 976.
    EXPECT_EQ (view->getZoomOutButton().getBounds(), juce::Rectangle<int> (952, 0, 24, 24));
    EXPECT_EQ (view->getZoomInButton().getBounds(), juce::Rectangle<int> (976, 0, 24, 24));
    EXPECT_EQ (view->getZone().getWidth(), 1000) << "at zoom 1 there is nothing to scroll";
    // Below the zone lie the scroll bar and 3 px more, the strip the drawing test finds grey at
    // zoneHeight + 1.
    EXPECT_EQ (view->getZone().getHeight(), 200 - view->getScrollBarThickness() - 3);
    EXPECT_EQ (view->getNumMarkers(), 0);
    EXPECT_EQ (view->getMarkerTime (0), 0.0f);
}

TEST_F (WaveformViewTest, ZoomButtons)
{
    // triggerClick posts the click, so it takes effect only once messages are pumped. Three steps
    // of 1.1 give 1.331 and 1331 px.
    for (int i = 0; i < 3; ++i)
        view->getZoomInButton().triggerClick();

    pumpMessages();
    EXPECT_FLOAT_EQ (view->getZone().getZoomFactor(), 1.331f);
    EXPECT_EQ (view->getZone().getWidth(), 1331);

    // clear puts the factor back to 1, and zooming out from 1 leaves it there.
    view->clear();
    view->getZoomOutButton().triggerClick();
    pumpMessages();
    EXPECT_FLOAT_EQ (view->getZone().getZoomFactor(), 1.0f);
}

TEST_F (WaveformViewTest, MarkerTimesAndClear)
{
    loadTestFile();
    EXPECT_FALSE (view->getHintLabel().isVisible());

    for (float t : { 0.0f, 12.5f, 40.0f })
        view->addMarker (t, juce::Colours::red, "");

    EXPECT_EQ (view->getNumMarkers(), 3);
    EXPECT_FLOAT_EQ (view->getMarkerTime (1), 12.5f);
    EXPECT_FLOAT_EQ (view->getMarkerTime (2), 40.0f);
    EXPECT_EQ (view->getMarkerTime (-1), 0.0f);
    EXPECT_EQ (view->getMarkerTime (3), 0.0f);

    // zoom (1.0f) doubles the factor, so the checks below show that clear undoes a zoom too.
    view->getZone().zoom (1.0f);
    view->clear();
    EXPECT_TRUE (view->getHintLabel().isVisible());
    EXPECT_EQ (view->getNumMarkers(), 0);
    EXPECT_EQ (view->getZone().getNumChildComponents(), 1) << "only the playhead is left";
    EXPECT_FLOAT_EQ (view->getZone().getZoomFactor(), 1.0f);
    EXPECT_EQ (view->getZone().getWidth(), 1000);

    // After clear there is no file length, so the marker's time has no position and the marker is
    // dropped.
    view->addMarker (3.0f, juce::Colours::red, "");
    EXPECT_EQ (view->getNumMarkers(), 0) << "no length, no place for a marker";
}

TEST_F (WaveformViewTest, ClickRecordsTheTimeAndSendsOneChangeMessage)
{
    loadTestFile();
    ChangeCounter counter;
    view->addChangeListener (&counter);
    view->getZone().setFollow (false);

    auto& zone = view->getZone();
    // With follow off, a click at x 500 of a 1000 px zone over 60 s should give 30 s, one change
    // message once pumped, and follow turned back on.
    zone.mouseDown (mouseEventAt (zone, 500.0f, 80.0f));
    pumpMessages();

    EXPECT_DOUBLE_EQ (view->getClickedTime(), 30.0);
    EXPECT_EQ (counter.count, 1);
    EXPECT_TRUE (zone.isFollowing());
    view->removeChangeListener (&counter);
}

TEST_F (WaveformViewTest, AClickAnywhereInAZoneReachesTheZoneLayerIncludingItsLabelStrip)
{
    loadTestFile();

    for (float t : { 0.0f, 15.0f, 30.0f, 45.0f })
        view->addMarker (t, juce::Colours::red, "");

    auto& zone = view->getZone();
    // Labels are laid out for a view at 0 px. Each point below lies on a label or zone child, yet
    // getComponentAt must return the zone layer itself.
    view->getZone().updateStickyLabel (0);

    struct Row { const char* what; int x, y; };
    const Row rows[] = {
        { "the top row of the first zone, in its label",      100, 0 },
        { "the middle of the label strip of the second zone", 375, 12 },
        { "the last row of the label strip of the last zone", 900, 23 },
        { "below the label strip, over the waveform",         600, 80 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (zone.getComponentAt (row.x, row.y), &zone) << row.what;
}

TEST_F (WaveformViewTest, ResizeKeepsThePartOfThePieceAtTheLeftEdge)
{
    loadTestFile();
    // zoom (3.0f) multiplies the factor by 1 + 3, giving 4 and a 4000 px zone.
    view->getZone().zoom (3.0f);
    ASSERT_EQ (view->getZone().getWidth(), 4000);
    view->setViewPosition (1000, 0);

    // The factor stays 4, so a 500 px view gives a 2000 px zone. The left edge was a quarter along
    // (1000 of 4000) and must stay a quarter along, at 500.
    view->setSize (500, 200);

    EXPECT_EQ (view->getZone().getWidth(), 2000);
    EXPECT_EQ (view->getViewPositionX(), 500);
}

// During playback the view flips a page whenever the playhead leaves it, and
// keeps doing so: its own moves of the scroll bar must not count as the user's.
TEST_F (WaveformViewTest, FollowsThePlayheadPageByPage)
{
    loadTestFile();
    view->getZone().zoom (3.0f);     // 4000 px for 60 s
    view->setPlaying (true);

    struct Row { double seconds; int viewX; };
    // 4000 px over 60 s is 66.67 px a second, truncated. 16 s is x 1066, past the page from 0 to
    // 1000, so the page moves to start at the playhead. 32 s is x 2133, past the page from 1066 to
    // 2066. The jump back to 5 s, x 333, lies before the page start and also moves the page to the
    // playhead.
    const Row rows[] = {
        { 10.0, 0 },          // x = 666: still on the first page
        { 16.0, 1066 },       // x = 1066 passed the right edge: flip
        { 25.0, 1066 },
        { 32.0, 2133 },       // flips again after the first flip's scroll-bar echo
        { 5.0, 333 },         // a jump backwards: the playhead left the view on the left
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.seconds);
        view->setPlayPosition (row.seconds);
        // The timer is called directly. Pumping then delivers the view's own scroll-bar update,
        // which must leave follow on.
        view->timerCallback();
        pumpMessages();
        EXPECT_EQ (view->getViewPositionX(), row.viewX);
        EXPECT_TRUE (view->getZone().isFollowing());
    }
}

TEST_F (WaveformViewTest, MovingTheScrollBarWhilePlayingStopsFollowing)
{
    loadTestFile();
    view->getZone().zoom (3.0f);
    view->setPlaying (true);
    pumpMessages();
    ASSERT_TRUE (view->getZone().isFollowing());

    // A scroll-bar move the view did not make itself counts as the user's: the view goes to 700
    // and following stops until playback starts again.
    view->getHorizontalScrollBar().setCurrentRangeStart (700.0);
    pumpMessages();

    EXPECT_EQ (view->getViewPositionX(), 700);
    EXPECT_FALSE (view->getZone().isFollowing());

    view->setPlaying (false);
    view->setPlaying (true);
    EXPECT_TRUE (view->getZone().isFollowing()) << "a new start of playback follows again";
}

TEST_F (WaveformViewTest, WheelZoomsAroundTheMouseOrScrolls)
{
    loadTestFile();

    SCOPED_TRACE ("vertical: the point under the mouse stays under it");
    // dy 1 doubles the factor to 2 and the zone to 2000 px. The mouse at view x 250 was a quarter
    // of the way through the piece, and a quarter of 2000 is 500, so the view moves to 500 - 250 =
    // 250.
    view->mouseWheelMove (mouseEventAt (*view, 250.0f, 50.0f), wheel (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (view->getZone().getZoomFactor(), 2.0f);
    EXPECT_EQ (view->getViewPositionX(), 250);    // zone x 500 (a quarter of 2000) under view x 250

    SCOPED_TRACE ("horizontal: scrolls by the visible width times dx and, while playing, stops following");
    view->setPlaying (true);
    // dx -0.5 scrolls right by half the 1000 px visible width: 250 becomes 750.
    view->mouseWheelMove (mouseEventAt (*view, 250.0f, 50.0f), wheel (-0.5f, 0.0f));
    EXPECT_EQ (view->getViewPositionX(), 750);
    EXPECT_FALSE (view->getZone().isFollowing());
}

TEST_F (WaveformViewTest, DrawsWaveformZonesLinesAndPlayhead)
{
    loadTestFile();

    // The thumbnail fills in through the message loop. Up to 100 pumps of 20 ms wait for it.
    for (int i = 0; i < 100 && ! view->getZone().getThumbnail().isFullyLoaded(); ++i)
        pumpMessages (20);

    ASSERT_TRUE (view->getZone().getThumbnail().isFullyLoaded());

    const juce::Colour zoneColours[] = { juce::Colour (0, 0, 255), juce::Colour (0, 255, 0), juce::Colour (255, 0, 0) };

    // Markers at 0, 20 and 40 s fall at x 0, 333 and 666. Alpha 102 of 255 is 0.4.
    for (int i = 0; i < 3; ++i)
        view->addMarker ((float) (i * 20), zoneColours[i].withAlpha ((juce::uint8) 102), "");

    view->setPlaying (true);
    view->setPlayPosition (39.0);    // x = 650
    view->timerCallback();

    const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    const int zoneHeight = view->getZone().getHeight();

    // 0.4 of each colour over the white background.
    struct Row { const char* what; int x; int y; juce::uint32 argb; int tolerance; };
    // Each channel is 0.6 of white plus 0.4 of the colour: 0.6 × 255 = 153 = 0x99 where the
    // colour's channel is 0, and 255 where it is 255. 0x990066 is a red line under 0.4 blue: red
    // 153, green 0, blue 0.4 × 255 = 102 = 0x66.
    const Row rows[] = {
        { "blue zone", 150, 40, 0xff9999ff, 1 },
        { "green zone", 500, 40, 0xff99ff99, 1 },
        { "red zone", 850, 40, 0xffff9999, 1 },
        // A line lies under the zone that starts with it (added after it).
        { "marker line at 0 s, under the blue zone", 0, 40, 0xff990066, 1 },
        { "marker line at 40 s, under the red zone", 667, 40, 0xffff0000, 1 },
        { "playhead at 39 s", 650, 40, 0xffffffff, 0 },
        { "grey strip above the scroll bar", 500, zoneHeight + 1, 0xffbcbcbc, 0 },
    };

    for (const auto& row : rows)
    {
        const auto pixel = image.getPixelAt (row.x, row.y);
        const auto expected = juce::Colour (row.argb);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), row.tolerance) << row.what;
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), row.tolerance) << row.what;
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), row.tolerance) << row.what;
    }

    // The waveform is drawn in black through the middle of the zone, under the colours.
    const int middle = 20 + (zoneHeight - 20) / 2;
    EXPECT_LT (image.getPixelAt (150, middle).getBrightness(), 0.5f) << "waveform under the blue zone";
}

TEST_F (WaveformViewTest, AFileCutShortIsDrawnOverTheSecondsItHolds)
{
    // The sine's header claims 60 s; only the first 30 s of its data are left.
    constexpr double kPresentSeconds = 30.0;
    constexpr int kFrameBytes = 2;    // 16-bit mono, the data chunk last
    juce::MemoryBlock bytes;
    ASSERT_TRUE (testFile.loadFileAsData (bytes));
    // 30 s × 8000 frames × 2 bytes = 480000 bytes are cut from the end, while the header still
    // claims 60 s.
    bytes.setSize (bytes.getSize() - (size_t) ((kFileSeconds - kPresentSeconds) * kFileRate) * kFrameBytes);
    const auto cut = folder->dir.getChildFile ("cut.wav");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize()));

    // The test expects this reader to report the length the bytes actually hold, 30 s, which the
    // thumbnail then takes as its total length.
    reader = vynControllableAudio::createPresentLengthReader (formatManager, cut);
    ASSERT_NE (reader, nullptr);
    view->setFile (cut, reader.get());

    auto& thumbnail = view->getZone().getThumbnail();
    for (int i = 0; i < 250 && ! thumbnail.isFullyLoaded(); ++i)
        pumpMessages();

    ASSERT_TRUE (thumbnail.isFullyLoaded());
    EXPECT_NEAR (thumbnail.getTotalLength(), kPresentSeconds, 0.001);
    view->addMarker (15.0f, juce::Colours::red, {});
    // A marker added at 15 s reads back as 15 s only when its position comes from the same 30 s
    // length as the thumbnail.
    EXPECT_NEAR (view->getMarkerTime (0), 15.0f, 0.001f) << "zones are placed on the same 30 s";
}
