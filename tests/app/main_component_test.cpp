#include "app/AudioAnalysisTask.h"
#include "app/KestrinLook.h"
#include "app/MainAppWindow.h"
#include "app/MainComponent.h"
#include "app/PathBytes.h"
#include "app/VYNAudioThumbnail.h"
#include "app/quentorAudioSource.h"
#include "app/kestrinApplication.h"

#include "KestrinResources.h"
#include "controllable/lib/ParameterTypes.h"

#include "AnalysisTestAudio.h"
#include "WindowTestSupport.h"
#include "../CerrCapture.h"
#include "controllable/audio/AudioFileChunks.h"
#include "tests/controllable/FailingReads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    struct Rgba { int r, g, b, a; };
}

TEST (MainComponentStatics, ColourForValueRunsFromBlueThroughGreenToRedAtAlpha04)
{
    struct Row { const char* what; float value; Rgba expected; };
    const Row rows[] = {
        { "0 is pure blue",                          0.0f,  { 0, 0, 255, 102 } },
        { "label 1 of 4 entries (0.25)",             0.25f, { 0, 128, 127, 102 } },
        { "label 2 of 4 entries (0.5) is pure green", 0.5f, { 0, 255, 0, 102 } },
        { "label 3 of 4 entries (0.75)",             0.75f, { 127, 128, 0, 102 } },
        { "1 is pure red",                           1.0f,  { 255, 0, 0, 102 } },
        { "a value above 1 stays red",               1.5f,  { 255, 0, 0, 102 } },
        { "a value below 0 stays blue",             -0.5f,  { 0, 0, 255, 102 } },
        { "not a number gives green, not garbage",  std::nanf (""), { 0, 255, 0, 102 } },
    };

    for (const auto& row : rows)
    {
        const auto c = MainComponent::colourForValue (row.value);
        EXPECT_EQ (c.getRed(), row.expected.r) << row.what;
        EXPECT_EQ (c.getGreen(), row.expected.g) << row.what;
        EXPECT_EQ (c.getBlue(), row.expected.b) << row.what;
        EXPECT_EQ (c.getAlpha(), row.expected.a) << row.what;
    }
}

TEST (MainComponentStatics, SupportedFilesAreWavAndAiffInAnyCase)
{
    EXPECT_EQ (MainComponent::getAudioFileExtensions(), juce::StringArray ({ ".wav", ".aiff", ".aif" }));

    struct Row { const char* path; bool supported; };
    const Row rows[] = {
        { "/music/song.wav", true },
        { "/music/SONG.WAV", true },
        { "/music/song.aif", true },
        { "/music/song.AIFF", true },
        { "/music/song.mp3", false },
        { "/music/song", false },
        { "/music/song.wav.txt", false },
        { "/music/wav", false },
        { "/music/caf\xe9.wav", true },
        { "/m\xfasica/song.aif", true },
        { "/music/song.w\xe1v", false },
    };

    // Paths as the system has them: Latin-1 names are not UTF-8.
    for (const auto& row : rows)
        EXPECT_EQ (MainComponent::isSupportedAudioFile (juce::File (PathBytes::toString (row.path))), row.supported)
            << PathBytes::escaped (row.path);
}

TEST (MainComponentStatics, EmbeddedImagesDecodeAndGarbageGivesAnInvalidImage)
{
    const auto logo = MainComponent::loadEmbeddedPng (KestrinResources::logo_png, (size_t) KestrinResources::logo_pngSize);
    const auto icon = MainComponent::loadEmbeddedPng (KestrinResources::icon_png, (size_t) KestrinResources::icon_pngSize);
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 178, 60));
    EXPECT_EQ (icon.getBounds(), juce::Rectangle<int> (0, 0, 96, 96));

    const char garbage[] = "not a picture at all";
    EXPECT_FALSE (MainComponent::loadEmbeddedPng (garbage, sizeof (garbage)).isValid());
    EXPECT_FALSE (MainComponent::loadEmbeddedPng (nullptr, 0).isValid());
    EXPECT_FALSE (MainComponent::loadEmbeddedPng (KestrinResources::logo_png, 20).isValid()) << "a cut PNG";
}

TEST (MainWindowSize, HalfTheWidthAndAThirdOfTheHeightOfTheUserAreaCentred)
{
    struct Row { const char* what; juce::Rectangle<int> userArea; juce::Rectangle<int> expected; };
    const Row rows[] = {
        { "1920 x 1040 gives 960 x 346",              { 0, 0, 1920, 1040 },   { 480, 347, 960, 346 } },
        { "1920 x 1080 (no task bar) gives 960 x 360", { 0, 0, 1920, 1080 },  { 480, 360, 960, 360 } },
        { "odd sizes divide truncating",               { 0, 0, 1367, 767 },   { 342, 256, 683, 255 } },
        { "an area that does not start at 0",          { 100, 40, 1600, 900 }, { 500, 340, 800, 300 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (MainAppWindow::initialBounds (row.userArea), row.expected) << row.what;
}

//==============================================================================
class MainComponentTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<MainComponent> mc = std::make_unique<MainComponent>();
};

TEST_F (MainComponentTest, StartsWithOnlyLoadEnabledAndTheAnalyserVersionInItsTitle)
{
    EXPECT_EQ (mc->getTitleText(), "quentor 1.0");

    struct Row { juce::Button& button; const char* name; const char* text; bool enabled; };
    const Row rows[] = {
        { mc->getLoadButton(),       "loadButton", "Load", true },
        { mc->getPlayButton(),       "newButton",  "Play", false },
        { mc->getJumpButton(),       "jumpButt",   "Jump", false },
        { mc->getCueBackButton(),    "cueBack",    "cueBack", false },
        { mc->getCueForwardButton(), "cueFwd",     "cueFwd", false },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.button.getName(), row.name);
        EXPECT_EQ (row.button.getButtonText(), row.text) << row.name;
        EXPECT_EQ (row.button.isEnabled(), row.enabled) << row.name;
        EXPECT_TRUE (row.button.isVisible()) << row.name;
    }

    EXPECT_TRUE (mc->getHyperlink().getButtonText().isEmpty());
    EXPECT_EQ (mc->getHyperlink().getURL().getSubPath(), "index.php");
    EXPECT_EQ (mc->getHyperlink().getURL().getParameterNames(), juce::StringArray ({ "page" }));
    EXPECT_EQ (mc->getHyperlink().getURL().getParameterValues(), juce::StringArray ({ "home" }));
    EXPECT_TRUE (mc->getThumbnail().getHintLabel().isVisible());
    EXPECT_TRUE (mc->getJumpTimes().isEmpty());
    EXPECT_EQ (mc->getAnalysisChain(), nullptr);
}

TEST_F (MainComponentTest, LaysItsPartsOutFromItsSize)
{
    mc->setSize (960, 346);
    const int w = 960, h = 346;

    struct Row { const char* what; juce::Component& component; juce::Rectangle<int> bounds; };
    const Row rows[] = {
        { "Load",          mc->getLoadButton(),       { 20, h - 45, 100, 25 } },
        { "Play",          mc->getPlayButton(),       { 140, h - 45, 100, 25 } },
        { "Jump",          mc->getJumpButton(),       { 260, h - 45, 100, 25 } },
        { "cue back",      mc->getCueBackButton(),    { 380, h - 44, 25, 25 } },
        { "cue forward",   mc->getCueForwardButton(), { 425, h - 44, 25, 25 } },
        { "notice",        mc->getNoticeLabel(),      { 78, 56, 440, 12 } },
        { "waveform view", mc->getThumbnail(),        { 23, 91, w - 46, h - 159 } },
        { "hyperlink",     mc->getHyperlink(),        { w - 114, h - 52, 94, 32 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.component.getBounds(), row.bounds) << row.what;
}

TEST_F (MainComponentTest, PaintsTheFrameAroundTheViewAndTheIcon)
{
    mc->setSize (600, 300);
    juce::Image image (juce::Image::ARGB, 600, 300, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        mc->paint (g);
    }

    EXPECT_EQ (image.getPixelAt (21, 150).getARGB(), 0xffbcbcbcu) << "the frame, left of the view";
    EXPECT_EQ (image.getPixelAt (300, 89).getARGB(), 0xffbcbcbcu) << "the frame, above the view";
    EXPECT_NE (image.getPixelAt (10, 150).getARGB(), 0xffbcbcbcu) << "outside the frame";
}

// The cue arrows show whether they can be used: solid black while enabled,
// faded while disabled (the framework's arrow button draws both alike).
TEST_F (MainComponentTest, TheCueArrowsAreDrawnFadedWhileDisabled)
{
    mc->setSize (600, 300);

    // The most opaque pixel of the button drawn alone on a transparent image.
    const auto strongestPixel = [] (juce::Button& button)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            button.paintEntireComponent (g, false);
        }

        juce::Colour strongest = juce::Colours::transparentBlack;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        return strongest;
    };

    for (auto* button : { &mc->getCueBackButton(), &mc->getCueForwardButton() })
    {
        button->setEnabled (true);
        const auto enabled = strongestPixel (*button);
        button->setEnabled (false);
        const auto disabled = strongestPixel (*button);

        EXPECT_EQ (enabled.getARGB(), 0xff000000u) << button->getName() << ": solid black while enabled";
        EXPECT_LE ((int) disabled.getAlpha(), 128) << button->getName() << ": faded while disabled";
        EXPECT_GT ((int) disabled.getAlpha(), 0) << button->getName() << ": but still there";
    }
}

TEST_F (MainComponentTest, AFileDragIsDecidedByTheFirstPathOnly)
{
    struct Row { const char* what; juce::StringArray files; bool interested; };
    const Row rows[] = {
        { "a WAV in capitals",                 { "/a/SONG.WAV" },                true },
        { "an AIFF followed by a text file",   { "/a/b.aiff", "/a/notes.txt" }, true },
        { "an MP3 followed by a WAV",          { "/a/b.mp3", "/a/c.wav" },      false },
        { "no files",                          {},                               false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (mc->isInterestedInFileDrag (row.files), row.interested) << row.what;
}

// A drag is decided while the pointer is still over the window, before any
// drop, from paths as the system has them: Latin-1 names in old archives
// and on memory cards hold bytes that a lax UTF-8 decoder reads as '/' (¯,
// or an overlong form of '/') or '.' (®), and then cuts the path, or ends
// the program, before the user has let go.
TEST_F (MainComponentTest, AFileDragIsDecidedByTheBytesOfItsName)
{
    struct Row { const char* what; std::string path; bool interested; };
    const Row rows[] = {
        { "® and ¯ in a name",                            "/m/b\xae\xaf.wav",                 true },
        { "¯ after a dot",                                "/m/a.\xaf" "b.wav",                true },
        { "¯ in a folder's name and in the file's",      "/m/v1.\xafx/Vol.\xaf" "1.wav",     true },
        { "a no-break space and a degree sign",           "/m/45\xb0\xa0rpm.wav",             true },
        { "an overlong '/' that starts the name",         "/m/\xc0\xaf" "ab.wav",             true },
        { "an overlong '/' that ends the name",           "/m/ab\xc0\xaf.wav",                true },
        { "an overlong '..' as a folder's name",          "/m/\xc0\xae\xc0\xae/x.wav",        true },
        { "® is not the extension's dot",                 "/m/song\xaewav",                   false },
        { "¯ at the end is no separator to drop",         "/m/x.wav\xaf",                     false },
        { "a file named ¯ is not the folder x.wav it is in", "/m/x.wav/\xaf",                 false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (mc->isInterestedInFileDrag ({ PathBytes::toString (row.path) }), row.interested)
            << row.what << ": " << PathBytes::escaped (row.path);
}

TEST_F (MainComponentTest, PlayWithNothingLoadedKeepsPlay)
{
    mc->playStop();
    EXPECT_FALSE (mc->getTransport().isPlaying());
    EXPECT_EQ (mc->getPlayButton().getButtonText(), "Play");

    // The space bar plays even while Play is disabled, and never swallows the key.
    EXPECT_FALSE (mc->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (mc->getPlayButton().getButtonText(), "Play");
    EXPECT_FALSE (mc->keyPressed (juce::KeyPress ('a')));
}

TEST_F (MainComponentTest, NavigationWithNothingLoadedStaysAtTheStart)
{
    mc->jumpAtNextBoundary (false);
    mc->jumpAtNextBoundary (true);
    mc->cueBack();
    mc->cueForward();
    EXPECT_EQ (mc->getTransport().getCurrentPosition(), 0.0);
}

TEST_F (MainComponentTest, ItsLookIsTheDefaultOnlyWhileItLives)
{
    EXPECT_NE (dynamic_cast<KestrinLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    mc.reset();
    EXPECT_EQ (dynamic_cast<KestrinLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (KestrinApplication, NameVersionAndSeveralInstances)
{
    kestrinApplication app;
    EXPECT_EQ (app.getApplicationName(), "Kestrin");
    EXPECT_EQ (app.getApplicationVersion(), "1.0.0");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    EXPECT_EQ (app.getMainWindow(), nullptr);
}

//==============================================================================
// Whole loads, behind the real progress window (on Xvfb).
class MainComponentWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! windowtest::hasDisplay())
            GTEST_SKIP() << "needs an X display named by DISPLAY (run under Xvfb)";

        vynControllableLib::startAsyncParameterUpdates();
        updatesStarted = true;
        mc = std::make_unique<MainComponent>();
        mc->setSize (960, 346);
    }

    void TearDown() override
    {
        mc.reset();

        if (updatesStarted)
            vynControllableLib::stopAsyncParameterUpdates();
    }

    // Starts a load and runs the message loop until its analysis has ended;
    // calls duringAnalysis once the progress window is up.
    void load (const juce::File& file, const std::function<void()>& duringAnalysis = {})
    {
        mc->loadFile (file.getFullPathName());

        if (duringAnalysis && mc->isLoading())
            duringAnalysis();

        for (int i = 0; i < 6000 && mc->isLoading(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        ASSERT_FALSE (mc->isLoading()) << "the analysis of " << file.getFileName() << " ended";
    }

    void dismissErrorBoxes()
    {
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                box->exitModalState (0);
    }

    // The text of the "Error" box that a failure shows ("Error. " and the
    // message), once it is up; empty when none comes.
    juce::String shownError()
    {
        for (int i = 0; i < 200; ++i)
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int k = desktop.getNumComponents(); --k >= 0;)
                if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (k)))
                    if (box->getName() == "Error" && box->isVisible())
                        return box->getDescription();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return {};
    }

    // The byte offset of a frame of a file's audio.
    static juce::int64 byteOfFrame (const juce::File& file, juce::int64 frame)
    {
        juce::FileInputStream bytes (file);
        const auto chunks = vynControllableAudio::walkAudioFileChunks (bytes);
        return chunks.dataStart + frame * chunks.frameBytes();
    }

    // The test as the audio device (the real one closed): the player,
    // prepared at this rate and block size, pulled one block at a time.
    static constexpr double deviceRate = 44100.0;
    static constexpr int blockSize = 512;

    void renderBlock()
    {
        mc->getPlayer().audioDeviceIOCallbackWithContext (nullptr, 0, deviceOutput.getArrayOfWritePointers(),
                                                          2, blockSize, {});
    }

    static void dispatchMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    // A short piece of the drum pattern: two sections, 32 s.
    juce::File song()      { return folder.write ("song.wav", analysistest::renderPiece ("AB", 22050.0, 1), 22050.0); }

    juce::ScopedJuceInitialiser_GUI juce;
    analysistest::TempFolder folder;
    std::unique_ptr<MainComponent> mc;
    bool updatesStarted = false;
    juce::AudioBuffer<float> deviceOutput { 2, blockSize };
};

TEST_F (MainComponentWindowTest, AFailedOrCancelledLoadDetachesThePreviousFile)
{
    const auto playable = song();
    juce::AudioBuffer<float> tenSeconds (1, 22050 * 10);
    tenSeconds.clear();
    const auto tooShort = folder.write ("ten.wav", tenSeconds, 22050.0);
    const auto notAudio = folder.dir.getChildFile ("text.wav");
    notAudio.replaceWithText ("not audio");

    struct Row { const char* what; juce::File file; bool cancel; };
    const Row rows[] = {
        { "a 10-second file",         tooShort, false },
        { "a file without audio",     notAudio, false },
        { "a cancelled analysis",     playable, true },
    };

    for (const auto& row : rows)
    {
        load (playable);
        ASSERT_NE (mc->getJumpSource(), nullptr) << row.what << ": the song is attached";
        ASSERT_FALSE (mc->getJumpTimes().isEmpty()) << row.what;

        load (row.file, [&]
        {
            if (row.cancel)
                if (auto* cancel = windowtest::onlyButtonOf (*mc->getAnalysisTask()->getAlertWindow()))
                    windowtest::pressAtOnce (*cancel);
        });
        dismissErrorBoxes();

        EXPECT_EQ (mc->getJumpSource(), nullptr) << row.what << ": the song's playback is detached";
        EXPECT_EQ (mc->getAnalysisChain(), nullptr) << row.what << ": no chain to ask for jumps";
        EXPECT_TRUE (mc->getJumpTimes().isEmpty() && mc->getJumpTargets().isEmpty()) << row.what;
        EXPECT_EQ (mc->getTransport().getTotalLength(), 0) << row.what << ": the transport has no source";

        for (auto* button : { &mc->getPlayButton(), &mc->getJumpButton(), &mc->getCueBackButton(),
                              &mc->getCueForwardButton() })
            EXPECT_FALSE (button->isEnabled()) << row.what << ": " << button->getName();

        mc->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
        EXPECT_FALSE (mc->getTransport().isPlaying()) << row.what << ": the space bar does nothing";
        EXPECT_EQ (mc->getPlayButton().getButtonText(), "Play") << row.what;
    }
}

TEST_F (MainComponentWindowTest, WithoutAnOutputDeviceAFileIsShownButCannotBePlayed)
{
    mc->getDeviceManager().closeAudioDevice();
    load (song());

    EXPECT_GT (mc->getThumbnail().getNumMarkers(), 0) << "the zones are drawn";
    EXPECT_FALSE (mc->getJumpTimes().isEmpty()) << "the analysis ran";
    EXPECT_FALSE (mc->getPlayButton().isEnabled());
    EXPECT_EQ (mc->getNoticeLabel().getText(), "No audio output device");

    mc->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    mc->changeListenerCallback (&mc->getThumbnail());     // a click on the waveform
    EXPECT_FALSE (mc->getTransport().isPlaying()) << "nothing starts what no device would play";
    EXPECT_EQ (mc->getPlayButton().getButtonText(), "Play");
}

// Play after the end plays from the start and reads "Stop": the transport's
// change message from that start is handled before the device renders
// another block, and must not see the end of the run before it. The test
// is the device here: it calls the player as a device thread would.
TEST_F (MainComponentWindowTest, PlayAfterTheEndReadsStopAndOffersJump)
{
    mc->getDeviceManager().closeAudioDevice();
    load (song());
    ASSERT_NE (mc->getJumpSource(), nullptr);

    auto& player = mc->getPlayer();
    player.prepareToPlay (deviceRate, blockSize);
    const auto expectButtons = [this] (const char* when, const juce::String& playText, bool jumpEnabled)
    {
        EXPECT_EQ (mc->getPlayButton().getButtonText(), playText) << when;
        EXPECT_EQ (mc->getJumpButton().isEnabled(), jumpEnabled) << when;
        EXPECT_EQ (mc->getCueBackButton().isEnabled(), jumpEnabled) << when;
        EXPECT_EQ (mc->getCueForwardButton().isEnabled(), jumpEnabled) << when;
    };

    // Half a second before the end, then played out.
    mc->getJumpSource()->moveNow (mc->getTransport().getLengthInSeconds() - 0.5);
    mc->playStop();
    dispatchMessages();
    expectButtons ("playing", "Stop", true);

    for (int i = 0; i < 200 && mc->getTransport().isPlaying(); ++i)
        renderBlock();

    ASSERT_FALSE (mc->getTransport().isPlaying()) << "played to the end";
    renderBlock();
    dispatchMessages();
    expectButtons ("at the end", "Play", false);

    // Play again: its change message comes before the next block.
    mc->playStop();
    dispatchMessages();
    EXPECT_TRUE (mc->getTransport().isPlaying());
    EXPECT_EQ (mc->getPlayPosition(), 0.0) << "from the start";
    expectButtons ("played again from the start", "Stop", true);

    renderBlock();
    dispatchMessages();
    expectButtons ("playing on", "Stop", true);

    mc->playStop();
    dispatchMessages();
    EXPECT_FALSE (mc->getTransport().isPlaying()) << "the next press stops";
    expectButtons ("stopped", "Play", false);
    player.audioDeviceStopped();
}

// Each way of moving through the piece, from a place where every wrong
// landing lies seconds away from the right one and from where playback would
// go on by itself: a cue lands on its segment start in the next block, Jump
// at its point on its target, a click on the waveform at its point where the
// analyser answers for that point and the clicked time, and a cue leaves a
// pending jump to be taken at its point. The test is the device, so every
// destination is measured to the sample; the expected ones come from the
// analysis' own lists and the analyser, not from the program's arithmetic.
TEST_F (MainComponentWindowTest, EachMoveTakesPlaybackWhereItSays)
{
    mc->getDeviceManager().closeAudioDevice();
    load (folder.write ("four.wav", analysistest::renderPiece ("ABCA", 22050.0, 1), 22050.0));
    ASSERT_NE (mc->getJumpSource(), nullptr);

    constexpr double blockSeconds = blockSize / deviceRate;
    auto& player = mc->getPlayer();
    player.prepareToPlay (deviceRate, blockSize);

    auto& view = mc->getThumbnail();
    auto& analysis = mc->getAnalysisChain()->getAnalysisSource();
    const double length = mc->getTransport().getLengthInSeconds();
    std::vector<double> starts;

    for (const auto& entry : analysis.GetMarkers())
        starts.push_back (entry.time);

    ASSERT_GE (starts.size(), 4u) << "segments to move between";
    const int last = (int) starts.size() - 1;
    const auto times = analysis.GetJumpTimes();
    const auto targets = analysis.GetJumpTargets();

    const auto startOf = [&] (int i) { return i > last ? length : starts[(size_t) i]; };
    const auto middleOf = [&] (int i) { return (startOf (i) + startOf (i + 1)) / 2.0; };
    const auto press = [&] (juce::Button& button) { mc->buttonClicked (&button); };
    // Where Jump goes from where it was pressed: the target of the first
    // jump point more than 0.1 s ahead.
    double pressedAt = 0.0;
    const auto jumpTarget = [&] (double)
    {
        for (int i = 0; i < times.size(); ++i)
            if ((double) times[i] > pressedAt + 0.1)
                return (double) times[targets[i]];

        return 0.0;
    };
    // Where a click goes on at the jump point `point`: the analyser's answer
    // for the place just before the point (its positions start strictly
    // after the time asked) and the clicked time.
    const auto clickLanding = [&] (double point)
    {
        return (double) analysis.GetBarAnalyser()->GetJumpTarget (
            std::nextafter ((float) point, -std::numeric_limits<float>::infinity()), (float) view.getClickedTime());
    };
    // A click 0.4 of the way into segment i, off the grid of beats on which
    // the analyser's answers lie.
    const auto clickSegment = [&] (int i)
    {
        auto& zone = view.getZone();
        const double t = startOf (i) + 0.4 * (startOf (i + 1) - startOf (i));
        const juce::Point<float> point ((float) (t / length * zone.getWidth()), (float) zone.getHeight() / 2.0f);
        const auto now = juce::Time::getCurrentTime();
        zone.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), point,
                                          juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                          0.0f, 0.0f, 0.0f, 0.0f, &zone, &zone, now, point, now, 1, false));
        dispatchMessages();
    };
    const auto at = [] (double t) { return [t] (double) { return t; }; };
    constexpr double kNoMoveFirst = -1.0;

    struct Row
    {
        const char* what;
        double from;                                        // where playback is put first
        std::function<void()> act;
        // The destination, given the jump point where the jump was taken
        // (unused for a move in the next block); asked after act.
        std::function<double (double point)> lands;
        bool atAJumpPoint = false;                          // else at the next block's first sample
        // Where a cue takes playback in the next block with the jump still
        // pending, which is then taken at its point.
        double movesFirstTo = kNoMoveFirst;
    };

    const Row rows[] = {
        { "cue forward from the middle of the second segment: the third's start", middleOf (1),
          [&] { press (mc->getCueForwardButton()); }, at (startOf (2)) },
        { "cue forward from the middle of the last segment: the start of the piece", middleOf (last),
          [&] { press (mc->getCueForwardButton()); }, at (0.0) },
        { "cue back from the middle of the third segment: its start", middleOf (2),
          [&] { press (mc->getCueBackButton()); }, at (startOf (2)) },
        { "cue back half a second into the third segment: the second's start", startOf (2) + 0.5,
          [&] { press (mc->getCueBackButton()); }, at (startOf (1)) },
        { "Jump from the middle of the second segment: the next jump point's target", middleOf (1),
          [&] { press (mc->getJumpButton()); }, jumpTarget, true },
        { "a click on the third segment from the middle of the first: the analyser's answer", middleOf (0),
          [&] { clickSegment (2); }, clickLanding, true },
        { "a click on the second segment from the middle of the last: the analyser's answer", middleOf (last),
          [&] { clickSegment (1); }, clickLanding, true },
        { "Jump, then cue forward half a second before the second segment: the jump's target", startOf (1) - 0.5,
          [&] { press (mc->getJumpButton()); press (mc->getCueForwardButton()); }, jumpTarget },
        { "Jump, then cue back half a second into the third segment: the second's start, then the jump at its point",
          startOf (2) + 0.5, [&] { press (mc->getJumpButton()); press (mc->getCueBackButton()); }, jumpTarget, true,
          startOf (1) },
        { "Jump, then cue back 1.5 s into the third segment: its start, then the jump at its point",
          startOf (2) + 1.5, [&] { press (mc->getJumpButton()); press (mc->getCueBackButton()); }, jumpTarget, true,
          startOf (2) },
    };

    mc->playStop();
    dispatchMessages();
    ASSERT_TRUE (mc->getCueForwardButton().isEnabled() && mc->getJumpButton().isEnabled());

    // After every seam the transport's resampler reads 3 file samples (6
    // output samples, at this file's half of the device rate) ahead of what
    // it has put out; each end of a move is rounded to a file sample.
    constexpr double readAhead = 6.0 / deviceRate;
    constexpr double exact = 2.5 / deviceRate;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        mc->getJumpSource()->moveNow (row.from);
        renderBlock();
        ASSERT_NEAR (mc->getPlayPosition(), row.from + blockSeconds, 0.005) << "placed";

        pressedAt = mc->getPlayPosition();
        row.act();

        if (row.movesFirstTo != kNoMoveFirst)
        {
            renderBlock();
            EXPECT_NEAR (mc->getPlayPosition() - blockSeconds - readAhead, row.movesFirstTo, exact) << "the cue's move";
            EXPECT_TRUE (mc->getJumpSource()->isJumpPending()) << "the jump still pending after the cue";
        }

        double beforeTheBlock = 0.0;
        int blocks = 0;

        do
        {
            beforeTheBlock = mc->getPlayPosition();
            renderBlock();
        }
        while (mc->getJumpSource()->isJumpPending() && ++blocks < 2000);

        // The block that made the move has played on from the destination:
        // all of it after a cue, and after a jump what it had left past the
        // jump point.
        const double position = mc->getPlayPosition();
        double destination = position - blockSeconds - readAhead;
        double takenAt = std::numeric_limits<double>::quiet_NaN();

        if (row.atAJumpPoint)
            for (auto point : times)
                if (point > beforeTheBlock - 0.001 && point <= beforeTheBlock + blockSeconds + 0.001)
                {
                    takenAt = point;
                    destination = position - readAhead - (beforeTheBlock + blockSeconds - point);
                }

        ASSERT_FALSE (row.atAJumpPoint && std::isnan (takenAt))
            << "no jump point in the block that made the move (playback at " << position << " s)";
        const double expected = row.lands (takenAt);
        EXPECT_NEAR (destination, expected, exact) << "playback at " << position << " s, from " << destination
                                                   << " s; expected at " << expected << " s";
    }

    player.audioDeviceStopped();
}

TEST_F (MainComponentWindowTest, AReadThatFailsDuringTheAnalysisFailsTheLoadWithItsReason)
{
    const auto playable = song();
    juce::AudioBuffer<float> tenSeconds (1, 22050 * 10);
    tenSeconds.clear();
    const auto tooShort = folder.write ("ten.wav", tenSeconds, 22050.0);

    struct Row { const char* what; juce::File file; juce::int64 frame; int errorNumber; juce::String message; };
    const Row rows[] = {
        { "EIO in the middle of a song", playable, 22050 * 12 + 5, EIO,
          "Sorry, the file could not be read past 0:12 (Input/output error)." },
        { "a 10-second file cut at 5 s: the read is the reason, not the length", tooShort, 22050 * 5, 0,
          "Sorry, the file ended at 0:05 while it was being read; it may have been changed." },
        { "EIO after the first second, met while the file is opened", playable, 22050 + 5, EIO,
          "Sorry, the file could not be read past 0:01 (Input/output error)." },
    };

    for (const auto& row : rows)
    {
        load (playable);
        ASSERT_NE (mc->getJumpSource(), nullptr) << row.what << ": the song is attached";

        {
            const kestrinTest::FailingReads failing (row.file, byteOfFrame (row.file, row.frame), row.errorNumber);
            load (row.file);
        }

        EXPECT_EQ (shownError(), "Error. " + row.message) << row.what;
        dismissErrorBoxes();
        EXPECT_EQ (mc->getJumpSource(), nullptr) << row.what << ": nothing is attached";
        EXPECT_EQ (mc->getCurrentFile(), juce::File()) << row.what;
        EXPECT_TRUE (mc->getJumpTimes().isEmpty()) << row.what;
        EXPECT_EQ (mc->getThumbnail().getNumMarkers(), 0) << row.what << ": no zones";
        EXPECT_FALSE (mc->getPlayButton().isEnabled()) << row.what;
    }
}

// A name that is not UTF-8, long or short, also in a folder whose name is
// not UTF-8, opens from a drop (the framework decodes the drop's URI into
// the name's bytes) and from Load (the file dialog hands its choice over as
// the framework's URL of the file), and the title shows its bytes' escapes.
TEST_F (MainComponentWindowTest, ANameThatIsNotUtf8OpensFromADropAndFromLoad)
{
    const auto folderBytes = PathBytes::bytesOf (folder.dir.getFullPathName());
    const auto songBytes = PathBytes::bytesOf (song().getFullPathName());
    const std::string latin1 = "caf\xe9.wav";
    const std::string longLatin1 = "\xe9t\xe9 \xf0 a summer song by the river at the end of the long day.wav";
    const std::string loneContinuation = "x\x80 a song of a long name.wav";

    // The window whose title names the file.
    juce::Component window;
    window.addChildComponent (*mc);

    struct Row { const char* what; std::string name; bool dropped; juce::String title; };
    const Row rows[] = {
        { "a Latin-1 name, dropped", latin1, true, "caf\\xe9.wav" },
        { "a Latin-1 name, chosen with Load", latin1, false, "caf\\xe9.wav" },
        { "a long Latin-1 name with an eth before a space, chosen with Load", longLatin1, false,
          "\\xe9t\\xe9 \\xf0 a summer song by the river at the end of the long day.wav" },
        { "a lone 0x80 byte in a long name, dropped", loneContinuation, true, "x\\x80 a song of a long name.wav" },
        { "a lone 0x80 byte in a long name, chosen with Load", loneContinuation, false,
          "x\\x80 a song of a long name.wav" },
        { "a lone 0x80 byte in a short name, chosen with Load", "z\x80y.wav", false, "z\\x80y.wav" },
        // Bytes that a lax decoder reads as '/' (¯, an overlong '/') or '.' (®).
        { "® and ¯ in a name, dropped", "b\xae\xaf.wav", true, "b\\xae\\xaf.wav" },
        { "¯ after a dot, chosen with Load", "a.\xaf" "b.wav", false, "a.\\xafb.wav" },
        { "¯ in a folder's name and the file's, dropped", "v1.\xafx/Vol.\xaf" "1.wav", true, "Vol.\\xaf1.wav" },
        { "¯ in a folder's name and the file's, chosen with Load", "v1.\xafx/Vol.\xaf" "1.wav", false,
          "Vol.\\xaf1.wav" },
        { "a no-break space and a degree sign, dropped", "v1.\xafx/45\xb0\xa0rpm.wav", true, "45\\xb0\\xa0rpm.wav" },
        { "an overlong '/' that starts the name, dropped", "\xc0\xaf" "ab.wav", true, "\\xc0\\xafab.wav" },
        { "an overlong '/' that ends the name, chosen with Load", "ab\xc0\xaf.wav", false, "ab\\xc0\\xaf.wav" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto path = folderBytes + "/" + row.name;
        std::filesystem::create_directories (std::filesystem::path (path).parent_path());
        std::filesystem::remove (path);
        std::filesystem::copy_file (songBytes, path);

        if (row.dropped)
        {
            const juce::StringArray files { juce::String::fromUTF8 (path.data(), (int) path.size()) };
            ASSERT_TRUE (mc->isInterestedInFileDrag (files));
            mc->filesDropped (files, 0, 0);
        }
        else
        {
            mc->loadChosenFile (juce::URL (juce::File (PathBytes::toString (path))).getLocalFile());
        }

        for (int i = 0; i < 6000 && mc->isLoading(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        ASSERT_NE (mc->getJumpSource(), nullptr) << "the file is attached";
        EXPECT_EQ (PathBytes::bytesOf (mc->getCurrentFile().getFullPathName()), path);
        EXPECT_GT (mc->getJumpTimes().size(), 0);
        EXPECT_EQ (window.getName(), mc->getTitleText() + " - " + row.title) << "the bytes' escapes";
    }

    window.removeChildComponent (mc.get());
}

// Playback meets a read that fails (or the end of a file cut meanwhile) at
// 10 s: from there on nothing of the file is heard, and the timer then stops
// playback and fails the file, leaving nothing loaded. The test is the
// device, as above.
TEST_F (MainComponentWindowTest, AReadThatFailsDuringPlaybackStopsItThereAndSaysWhy)
{
    mc->getDeviceManager().closeAudioDevice();
    const auto file = song();

    constexpr double kStartSeconds = 9.0;
    constexpr double kFailureSeconds = 10.0;
    constexpr double kSilentFromSeconds = 10.01;    // past the resampler's few samples of memory
    constexpr int kBlocks = 100;                     // about 1.16 s, to 10.16 s

    struct Row { const char* what; int errorNumber; juce::String message; };
    const Row rows[] = {
        { "EIO", EIO, "Sorry, the file could not be read past 0:10 (Input/output error)." },
        { "the file cut at 10 s", 0,
          "Sorry, the file ended at 0:10 while it was being read; it may have been changed." },
    };

    for (const auto& row : rows)
    {
        load (file);
        ASSERT_NE (mc->getJumpSource(), nullptr) << row.what;

        auto& player = mc->getPlayer();
        player.prepareToPlay (deviceRate, blockSize);
        juce::AudioBuffer<float> output (2, blockSize);

        const kestrinTest::FailingReads failing (file, byteOfFrame (file, (juce::int64) (kFailureSeconds * 22050.0)),
                                                 row.errorNumber);
        mc->getJumpSource()->moveNow (kStartSeconds);
        mc->playStop();
        ASSERT_TRUE (mc->getTransport().isPlaying()) << row.what;

        int blocksWithSoundBefore = 0;
        int blocksWithSoundAfter = 0;

        for (int k = 0; k < kBlocks; ++k)
        {
            output.clear();
            player.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, blockSize, {});
            const double start = kStartSeconds + k * blockSize / deviceRate;
            const bool sound = output.getMagnitude (0, blockSize) > 0.0f;

            if (start + blockSize / deviceRate < kFailureSeconds)
                blocksWithSoundBefore += sound ? 1 : 0;
            else if (start >= kSilentFromSeconds)
                blocksWithSoundAfter += sound ? 1 : 0;
        }

        EXPECT_GT (blocksWithSoundBefore, 0) << row.what << ": the song plays up to the failure";
        EXPECT_EQ (blocksWithSoundAfter, 0) << row.what << ": nothing of the file after it";

        // The timer sees the failure.
        EXPECT_EQ (shownError(), "Error. " + row.message) << row.what;
        dismissErrorBoxes();
        EXPECT_FALSE (mc->getTransport().isPlaying()) << row.what << ": playback stopped";
        EXPECT_EQ (mc->getJumpSource(), nullptr) << row.what << ": nothing is attached";
        EXPECT_EQ (mc->getTransport().getTotalLength(), 0) << row.what;
        EXPECT_EQ (mc->getCurrentFile(), juce::File()) << row.what;
        EXPECT_FALSE (mc->getPlayButton().isEnabled()) << row.what;
        EXPECT_EQ (mc->getPlayButton().getButtonText(), "Play") << row.what;

        mc->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
        EXPECT_FALSE (mc->getTransport().isPlaying()) << row.what << ": the space bar does nothing";
        player.audioDeviceStopped();
    }
}

TEST_F (MainComponentWindowTest, TheWindowHandsTheKeyboardFocusOnToTheMainComponent)
{
    MainAppWindow window;
    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);

    // As after a click that the display answers by focusing the window itself.
    window.grabKeyboardFocus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (main->hasKeyboardFocus (true)) << "the space bar reaches the main component";
}

// The window comes and goes, focused, without a failed framework assertion:
// in the builds that keep the framework's assertions (the sanitizer builds)
// a failed one is written to std::cerr. Closing used to hand the focus that
// the departing main component gave back to the window straight back to that
// component, no longer on the screen.
TEST_F (MainComponentWindowTest, TheFocusedWindowComesAndGoesWithoutAFailedAssertion)
{
    kestrinTest::CerrCapture capture;
    auto window = std::make_unique<MainAppWindow>();
    window->grabKeyboardFocus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (window->getMainComponent()->hasKeyboardFocus (true));

    window.reset();
    EXPECT_EQ (capture.text().find ("JUCE Assertion"), std::string::npos) << capture.text();
}

namespace
{
    // An output device that the test drives as the device thread would, and
    // that goes away in each of the ways the backends report it.
    class DrivenOutputDevice : public juce::AudioIODevice
    {
    public:
        static constexpr int kBlockSize = 512;
        static constexpr double kRate = 44100.0;

        DrivenOutputDevice() : AudioIODevice ("Driven output", "Driven") {}
        ~DrivenOutputDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override      { return { "left", "right" }; }
        juce::StringArray getInputChannelNames() override       { return {}; }
        juce::Array<double> getAvailableSampleRates() override  { return { kRate }; }
        juce::Array<int> getAvailableBufferSizes() override     { return { kBlockSize }; }
        int getDefaultBufferSize() override                     { return kBlockSize; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
        {
            outputs = outputChannels;
            opened = true;
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override                                  { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! opened || newCallback == nullptr || newCallback == callback)
                return;

            stop();
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }

        void stop() override
        {
            if (auto* old = std::exchange (callback, nullptr))
                old->audioDeviceStopped();
        }

        bool isPlaying() override                               { return callback != nullptr && ! failed; }
        juce::String getLastError() override                    { return failed ? "No such device" : ""; }
        int getCurrentBufferSizeSamples() override              { return kBlockSize; }
        double getCurrentSampleRate() override                  { return kRate; }
        int getCurrentBitDepth() override                       { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputs; }
        juce::BigInteger getActiveInputChannels() const override  { return {}; }
        int getOutputLatencyInSamples() override                { return 0; }
        int getInputLatencyInSamples() override                 { return 0; }

        // One block, as the device thread asks for it; none once it has failed.
        void render()
        {
            if (callback != nullptr && ! failed)
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2,
                                                            kBlockSize, {});
        }

        // Reports an error and asks for no more blocks (an unplugged device).
        void reportError()
        {
            failed = true;

            if (callback != nullptr)
                callback->audioDeviceError ("The device was unplugged");
        }

        // Stops itself (JACK's backend, when its server quits or is killed).
        void stopItself()                                       { stop(); }

        // Its thread ends and tells nobody; asked, it no longer plays (ALSA's
        // backend after a failed write).
        void endSilently()                                      { failed = true; }

    private:
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger outputs;
        juce::AudioBuffer<float> output { 2, kBlockSize };
        bool opened = false;
        bool failed = false;
    };

    class DrivenOutputType : public juce::AudioIODeviceType
    {
    public:
        explicit DrivenOutputType (DrivenOutputDevice*& lastMade) : AudioIODeviceType ("Driven"), made (lastMade) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            return wantInputNames ? juce::StringArray() : juce::StringArray ("Driven output");
        }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return asInput || device == nullptr ? -1 : 0;
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
        {
            if (outputName != "Driven output")
                return nullptr;

            made = new DrivenOutputDevice();
            return made;
        }

    private:
        DrivenOutputDevice*& made;
    };

    double windowTimeoutScale()
    {
        const char* scale = std::getenv ("KESTRIN_TIMEOUT_SCALE");
        return scale != nullptr && std::atof (scale) > 0.0 ? std::atof (scale) : 1.0;
    }
}

// The output device goes away while the program runs, in each way a backend
// says so, while a file plays with a jump pending, while it is stopped and
// while a file is analysed. Within a second the window offers nothing that
// would need the device: playback has stopped and the jump is dropped, Play
// reads Play and is disabled with Jump and the cues, the space bar and a
// click on the waveform start nothing, and the notice says why; the file
// stays loaded and shown, and a file loaded afterwards cannot be played
// either.
TEST_F (MainComponentWindowTest, AnOutputDeviceThatGoesAwayLeavesTheFileShownButNothingToPlay)
{
    enum class Way { error, stopsItself, endsSilently, closedByTheManager };
    enum class When { playing, stopped, analysing };
    struct Row { const char* what; Way way; When when; };
    const Row rows[] = {
        { "an error while playing",                         Way::error,              When::playing },
        { "a stop of its own while playing (JACK)",         Way::stopsItself,        When::playing },
        { "silence, no longer playing, while playing (ALSA)", Way::endsSilently,     When::playing },
        { "closed by the device manager while playing",     Way::closedByTheManager, When::playing },
        { "a stop of its own while stopped",                Way::stopsItself,        When::stopped },
        { "silence, no longer playing, while stopped",      Way::endsSilently,       When::stopped },
        { "an error during an analysis",                    Way::error,              When::analysing },
        { "a stop of its own during an analysis",           Way::stopsItself,        When::analysing },
    };
    const auto file = song();
    const auto limitMs = 1000.0 * windowTimeoutScale();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        mc.reset();     // the old one first: it takes its look from the framework's default
        mc = std::make_unique<MainComponent>();
        mc->setSize (960, 346);
        DrivenOutputDevice* device = nullptr;
        auto& manager = mc->getDeviceManager();
        manager.addAudioDeviceType (std::make_unique<DrivenOutputType> (device));
        manager.setCurrentAudioDeviceType ("Driven", true);
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (manager.getCurrentAudioDevice(), device);

        const auto goAway = [&]
        {
            switch (row.way)
            {
                case Way::error:              device->reportError(); break;
                case Way::stopsItself:        device->stopItself(); break;
                case Way::endsSilently:       device->endSilently(); break;
                case Way::closedByTheManager: manager.closeAudioDevice(); device = nullptr; break;
            }
        };

        // The message loop runs on, and the device renders while it can, for
        // up to a second (times the scale of the sanitizer builds) until
        // the notice says that there is no device.
        const auto waitForTheNotice = [&]
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            while (mc->getNoticeLabel().getText() != "No audio output device"
                   && juce::Time::getMillisecondCounterHiRes() - start < limitMs)
            {
                if (device != nullptr)
                    device->render();

                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            }
        };

        if (row.when == When::analysing)
        {
            load (file, [&] { goAway(); waitForTheNotice(); });
        }
        else
        {
            load (file);
            ASSERT_TRUE (mc->getPlayButton().isEnabled()) << "playable while the device runs";
            EXPECT_EQ (mc->getNoticeLabel().getText(), "Open or drop a WAV or AIFF file of at least 20 seconds.");

            if (row.when == When::playing)
            {
                mc->playStop();

                for (int i = 0; i < 20; ++i)
                {
                    device->render();
                    dispatchMessages();
                }

                ASSERT_TRUE (mc->getTransport().isPlaying());
                ASSERT_EQ (mc->getPlayButton().getButtonText(), "Stop");
                ASSERT_TRUE (mc->getJumpButton().isEnabled());
                mc->jumpAtNextBoundary (false);
                ASSERT_TRUE (mc->getJumpSource()->isJumpPending());
            }

            goAway();
            waitForTheNotice();
        }

        EXPECT_EQ (mc->getNoticeLabel().getText(), "No audio output device");
        EXPECT_FALSE (mc->getTransport().isPlaying()) << "playback has stopped";
        ASSERT_NE (mc->getJumpSource(), nullptr) << "the file stays loaded";
        EXPECT_FALSE (mc->getJumpSource()->isJumpPending()) << "no jump waits to be taken";
        EXPECT_EQ (mc->getCurrentFile(), file);
        EXPECT_GT (mc->getThumbnail().getNumMarkers(), 0) << "the zones are still drawn";

        const auto expectNothingToPlay = [&] (const char* when)
        {
            EXPECT_EQ (mc->getPlayButton().getButtonText(), "Play") << when;

            for (auto* button : { &mc->getPlayButton(), &mc->getJumpButton(), &mc->getCueBackButton(),
                                  &mc->getCueForwardButton() })
                EXPECT_FALSE (button->isEnabled()) << when << ": " << button->getName();
        };
        expectNothingToPlay ("once the device has gone");

        mc->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
        mc->changeListenerCallback (&mc->getThumbnail());     // a click on the waveform
        dispatchMessages();
        EXPECT_FALSE (mc->getTransport().isPlaying()) << "the space bar and a click start nothing";
        expectNothingToPlay ("after the space bar and a click");

        if (row.when == When::stopped)
        {
            load (file);
            expectNothingToPlay ("after a later load");
            EXPECT_EQ (mc->getNoticeLabel().getText(), "No audio output device") << "after a later load";
        }
    }
}
