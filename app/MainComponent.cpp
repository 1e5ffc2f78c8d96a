#include "app/MainComponent.h"

#include "app/AudioAnalysisTask.h"
#include "app/AudioOutputWatch.h"
#include "app/CueArrowButton.h"
#include "app/FileRefusals.h"
#include "app/FiniteAudioSource.h"
#include "app/JackClientMessages.h"
#include "app/JumpNavigation.h"
#include "app/PathBytes.h"
#include "app/PngDecoder.h"
#include "app/VYNAudioThumbnail.h"
#include "app/quentorAudioSource.h"
#include "baranalyser/QuentorIf.h"
#include "controllable/audio/PresentLengthReader.h"

#include "KestrinResources.h"

#include <cmath>
#include <optional>

// GCC says ThreadSanitizer with __SANITIZE_THREAD__, Clang with
// __has_feature (thread_sanitizer) (Clang 14 does not define the former).
#if defined (__SANITIZE_THREAD__)
 #define KESTRIN_THREAD_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define KESTRIN_THREAD_SANITIZER 1
 #endif
#endif

#if defined (KESTRIN_THREAD_SANITIZER)
extern "C" void AnnotateIgnoreWritesBegin (const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd (const char* file, int line);
#endif

namespace
{
    /*  While it lives, ThreadSanitizer does not record this thread's memory
        accesses; outside a ThreadSanitizer build it does nothing.

        It covers the framework opening the output device and nothing else.
        The framework's JACK backend starts the client's process thread and
        only then has the message thread rebuild the bit sets of active
        channels, which that thread reads in every period without a lock: a
        race inside the framework that no call of ours can order. Whether
        TSan could name the writer depended on how much of the message
        thread's history was left when the process thread first read the
        bits, that is, on the machine's cores and load. Accesses that are
        not recorded cannot race, so neither order of the two is reported.
        Our own code runs on neither side of it: the player is added to the
        device only afterwards, and every access of the process thread,
        our audio callback's included, is still checked, as is every access
        of the message thread outside this scope. A later rewrite of the
        bits (a port connected or disconnected while the program runs) is
        not covered and would be reported.

        It also covers the closing of a device that went away while the
        program ran (audioOutputLost). Once the JACK server has gone, the
        framework's shutdown handler drops the device's client without
        closing it, so the client library's threads, which wrote the
        device's fields and buffers (the handler itself, the process and
        port callbacks), are never joined: closing and deleting the device
        on the message thread then reads and frees that memory with nothing
        to order it after those writes, inside the framework only. Our
        callback is removed from the device manager before, under the
        manager's lock, and stays checked.
    */
    struct FrameworkDeviceOpeningUnchecked
    {
        FrameworkDeviceOpeningUnchecked()
        {
           #if defined (KESTRIN_THREAD_SANITIZER)
            AnnotateIgnoreWritesBegin (__FILE__, __LINE__); // the runtime ignores reads too
           #endif
        }

        ~FrameworkDeviceOpeningUnchecked()
        {
           #if defined (KESTRIN_THREAD_SANITIZER)
            AnnotateIgnoreWritesEnd (__FILE__, __LINE__);
           #endif
        }

        FrameworkDeviceOpeningUnchecked (const FrameworkDeviceOpeningUnchecked&) = delete;
        FrameworkDeviceOpeningUnchecked& operator= (const FrameworkDeviceOpeningUnchecked&) = delete;
    };

    constexpr int kAnalysisBlockSamples = 512;
    constexpr int kLogoWidth = 94;
    constexpr int kTimerMs = 20;
    // How long no block may come before the device itself is asked whether it
    // still plays: some ten periods of a usual device, well under a second.
    constexpr double kSilentDeviceMs = 250.0;
    constexpr int kMaxPlaybackChannels = 2;
    constexpr float kLabelFontHeight = 24.0f;
    constexpr float kNoticeFontHeight = 12.0f;

    // One line under the title; the second one says why nothing will be heard.
    const char* const kNoticeText = "Open or drop a WAV or AIFF file of at least 20 seconds.";
    const char* const kNoAudioDeviceText = "No audio output device";

    // The page the invisible link over the logo opens.
    const char* const kHomePageBase = "https://www.example.com/index.php";

    const juce::Colour kGradientBottom { 0xffffffff };
    const juce::Colour kGradientTop { 0xffeaeaea };
    const juce::Colour kFrame { 0xffbcbcbc };
    const juce::Colour kArrow { 0xff000000 };

    // 0.5 of a turn points left; 0 points right.
    constexpr float kLeftArrow = 0.5f;
    constexpr float kRightArrow = 0.0f;
}

//==============================================================================
// The analysis task of one load, which hands its end back to the component.
class MainComponent::Analysis : public AudioAnalysisTask
{
public:
    Analysis (MainComponent& ownerToTell, QuentorAudioChain* chain, juce::int64 length, double rate, int channels,
              int blockSize)
        : AudioAnalysisTask (chain, length, rate, channels, blockSize), owner (ownerToTell)
    {
    }

    void threadComplete (bool userPressedCancel) override
    {
        AudioAnalysisTask::threadComplete (userPressedCancel);
        owner.analysisEnded (wasCancelled());
    }

private:
    MainComponent& owner;
};

//==============================================================================
MainComponent::MainComponent()
    : transport (std::make_unique<juce::AudioTransportSource>())
{
    logoImage = loadEmbeddedPng (KestrinResources::logo_png, (size_t) KestrinResources::logo_pngSize);
    iconImage = loadEmbeddedPng (KestrinResources::icon_png, (size_t) KestrinResources::icon_pngSize);

    transport->addChangeListener (this);

    titleText = "quentor " + juce::String (QuentorIf::GetVersion (0)) + "." + juce::String (QuentorIf::GetVersion (1));

    player = std::make_unique<juce::AudioSourcePlayer>();
    deviceManager = std::make_unique<juce::AudioDeviceManager>();
    // The system's default output at the rate and block size the framework
    // picks. Without a device the program still analyses and shows files.
    {
        const QuietJackClientMessages quiet;
        const FrameworkDeviceOpeningUnchecked frameworkRace;
        deviceManager->initialise (0, 2, nullptr, true, {}, nullptr);
    }
    outputWatch = std::make_unique<AudioOutputWatch> (*player);
    deviceManager->addAudioCallback (outputWatch.get());

    formatManager = std::make_unique<juce::AudioFormatManager>();
    formatManager->registerBasicFormats();

    logoWidth = kLogoWidth;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto makeTextButton = [this] (const char* name, const char* text, bool enabled)
    {
        auto button = std::make_unique<juce::TextButton> (name);
        button->setButtonText (text);
        button->setEnabled (enabled);
        button->addListener (this);
        addAndMakeVisible (*button);
        return button;
    };

    loadButton = makeTextButton ("loadButton", "Load", true);
    playButton = makeTextButton ("newButton", "Play", false);
    jumpButton = makeTextButton ("jumpButt", "Jump", false);

    for (auto [button, name, direction] : { std::tuple (&cueBackButton, "cueBack", kLeftArrow),
                                            std::tuple (&cueForwardButton, "cueFwd", kRightArrow) })
    {
        *button = std::make_unique<CueArrowButton> (name, direction, kArrow);
        (*button)->setEnabled (false);
        (*button)->addListener (this);
        addAndMakeVisible (**button);
    }

    titleLabel = std::make_unique<juce::Label> ("titleLabel", titleText);
    titleLabel->setFont (juce::Font (kLabelFontHeight, juce::Font::plain));
    addAndMakeVisible (*titleLabel);

    nameLabel = std::make_unique<juce::Label> ("nameLabel", "Kestrin");
    nameLabel->setFont (juce::Font (kLabelFontHeight));
    nameLabel->setJustificationType (juce::Justification::horizontallyCentred);
    addAndMakeVisible (*nameLabel);

    noticeLabel = std::make_unique<juce::Label> ("noticeLabel", hasAudioOutput() ? kNoticeText : kNoAudioDeviceText);
    noticeLabel->setFont (juce::Font (kNoticeFontHeight));
    addAndMakeVisible (*noticeLabel);

    thumbnail = std::make_unique<VYNAudioThumbnail> (*formatManager);
    addAndMakeVisible (*thumbnail);
    thumbnail->addChangeListener (this);

    hyperlink = std::make_unique<juce::HyperlinkButton> ("", juce::URL (kHomePageBase).withParameter ("page", "home"));
    addAndMakeVisible (*hyperlink);

    // The space bar must reach keyPressed even before a child has the focus.
    setWantsKeyboardFocus (true);

    startTimer (kTimerMs);
}

MainComponent::~MainComponent()
{
    // A running analysis ends as soon as it can; deleting its task waits for it.
    if (analysisTask != nullptr)
        analysisTask->signalThreadShouldExit();

    // The look is a member: the framework must not keep using it as its
    // default once this component has gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    stopTimer();

    thumbnail->removeChangeListener (this);
    thumbnail.reset();

    transport->stop();
    detachSources();
    deviceManager->removeAudioCallback (outputWatch.get());

    {
        std::optional<FrameworkDeviceOpeningUnchecked> frameworkRace;

        if (audioOutputLost)
            frameworkRace.emplace();

        deviceManager->closeAudioDevice();
    }

    transport->removeChangeListener (this);

    // The rest goes in reverse order of declaration; the player and the
    // transport are detached, so the reader can go before its source.
}

//==============================================================================
juce::String MainComponent::getTitleText() const
{
    return titleText;
}

juce::StringArray MainComponent::getAudioFileExtensions()
{
    return { ".wav", ".aiff", ".aif" };
}

bool MainComponent::isSupportedAudioFile (const juce::File& file)
{
    // Found by the bytes: in a name that is not UTF-8, the framework's own
    // extension is taken from the wrong place.
    const auto name = PathBytes::fileName (PathBytes::bytesOf (file.getFullPathName()));
    const auto dot = name.rfind ('.');

    if (dot == std::string::npos)
        return false;

    const auto extension = PathBytes::toString (name.substr (dot));

    for (const auto& supported : getAudioFileExtensions())
        if (extension.equalsIgnoreCase (supported))
            return true;

    return false;
}

juce::Image MainComponent::loadEmbeddedPng (const void* data, size_t numBytes)
{
    return PngDecoder::decode (data, numBytes);
}

juce::Colour MainComponent::colourForValue (float v)
{
    // In single precision. Values outside [0, 1] are held at the ends rather
    // than wrapping round in 8 bits; a value that is not a number gives green.
    const float a = 2.0f * v;
    const auto channel = [] (float x)
    {
        return std::isnan (x) ? (juce::uint8) 0 : (juce::uint8) juce::jlimit (0.0f, 255.0f, x * 255.0f);
    };
    const juce::uint8 red = channel (a - 1.0f);
    const juce::uint8 blue = channel (1.0f - a);
    const auto green = (juce::uint8) (255 - red - blue);
    return juce::Colour (red, green, blue, (juce::uint8) 102);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (kGradientBottom, 0.0f, h, kGradientTop, w, 0.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);

    g.drawImage (logoImage, getWidth() - (logoWidth + 20), getHeight() - 48, logoWidth, 32,
                 0, 0, logoImage.getWidth(), logoImage.getHeight());
    g.drawImage (iconImage, 20, 20, 48, 48, 0, 0, iconImage.getWidth(), iconImage.getHeight());

    g.setColour (kFrame);
    g.fillRoundedRectangle (20.0f, 88.0f, w - 40.0f, h - 153.0f, 4.0f);
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    loadButton->setBounds (20, h - 45, 100, 25);
    playButton->setBounds (140, h - 45, 100, 25);
    jumpButton->setBounds (260, h - 45, 100, 25);
    cueBackButton->setBounds (380, h - 44, 25, 25);
    cueForwardButton->setBounds (425, h - 44, 25, 25);
    titleLabel->setBounds (78, 16, 240, 24);
    nameLabel->setBounds (0, 16, w, 24);
    noticeLabel->setBounds (78, 56, 440, 12);
    thumbnail->setBounds (23, 91, w - 46, h - 159);
    // Over the logo, 4 pixels above its top.
    hyperlink->setBounds (w - (logoWidth + 20), h - 52, logoWidth, 32);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::spaceKey
        && ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        && playButton->isEnabled())
        playStop();

    return false;
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == loadButton.get())
    {
        if (isLoading())
            return;

        stopAndRewind();

        juce::StringArray patterns;

        for (const auto& extension : getAudioFileExtensions())
            patterns.add ("*" + extension);

        // Asynchronous for the same reason as the analysis: no nested loop.
        fileChooser = std::make_unique<juce::FileChooser> ("Please select an audio file...",
                                                           juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                           patterns.joinIntoString (";"));
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [this] (const juce::FileChooser& chooser) { loadChosenFile (chooser.getResult()); });
    }
    else if (button == playButton.get())
    {
        playStop();
    }
    else if (button == cueBackButton.get())
    {
        if (cueBackButton->isEnabled())
            cueBack();
    }
    else if (button == cueForwardButton.get())
    {
        if (cueForwardButton->isEnabled())
            cueForward();
    }
    else if (button == jumpButton.get())
    {
        jumpAtNextBoundary (false);
    }
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == transport.get())
    {
        const bool playing = transport->isPlaying();
        setPlayText (playing);

        for (auto* button : { (juce::Button*) cueBackButton.get(), (juce::Button*) cueForwardButton.get(),
                              (juce::Button*) jumpButton.get() })
            button->setEnabled (playing);

        if (playedToEnd())
            setPlayText (false);
    }
    else if (source == thumbnail.get())
    {
        if (! transport->isPlaying())
        {
            // Only what Play could start: nothing after a failed load or
            // without an output device.
            if (playButton->isEnabled())
            {
                transport->start();
                setPlayText (transport->isPlaying());
            }
        }
        else
        {
            jumpAtNextBoundary (true);
        }
    }
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty() && isSupportedAudioFile (juce::File (files[0]));
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The framework delivers a drop through the message queue, which the
    // analysis window keeps running: a drop then must not start a second load.
    if (isLoading() || files.isEmpty())
        return;

    stopAndRewind();
    loadFile (files[0]);
}

void MainComponent::timerCallback()
{
    if (readerFailures != nullptr && readerFailures->hasFailed())
        failOnPlaybackReadFailure();

    if (! audioOutputLost && outputWatch->hasStarted() && audioOutputHasGone())
        loseAudioOutput();

    thumbnail->setPlaying (transport->isPlaying());
    thumbnail->setPlayPosition (getPlayPosition());
}

void MainComponent::failOnPlaybackReadFailure()
{
    const auto failure = readerFailures->failure();

    if (! failure)
        return;

    const double rate = reader != nullptr ? reader->sampleRate : 0.0;
    // Stops the transport first, and leaves nothing loaded.
    showError (FileRefusals::readFailureMessage (*failure, rate));
}

//==============================================================================
bool MainComponent::playedToEnd() const
{
    // Published by the audio side: the transport's own test would read the
    // position that the audio thread moves.
    return jumpSource != nullptr && jumpSource->hasPlayedToEnd();
}

double MainComponent::getPlayPosition() const
{
    // Without the jump source the transport has no source, and stands at 0.
    return jumpSource != nullptr ? jumpSource->getPosition() : 0.0;
}

void MainComponent::stopAndRewind()
{
    transport->stop();

    // Without the jump source the transport has no source to move.
    if (jumpSource != nullptr)
        jumpSource->moveNow (0.0);
}

bool MainComponent::hasAudioOutput() const
{
    return ! audioOutputLost && deviceManager->getCurrentAudioDevice() != nullptr;
}

bool MainComponent::audioOutputHasGone()
{
    auto* device = deviceManager->getCurrentAudioDevice();

    if (device == nullptr || outputWatch->hasStoppedOrFailed())
        return true;

    // A backend whose thread ends on a failed write tells nobody; its device
    // is asked only once its blocks have stopped, as a running device's own
    // thread may change what these answers read.
    return outputWatch->isSilentFor (kSilentDeviceMs) && ! (device->isOpen() && device->isPlaying());
}

void MainComponent::loseAudioOutput()
{
    audioOutputLost = true;

    // The transport's own stop would wait up to a second for a block that no
    // device asks for any more. Its source set afresh stops it at once, at
    // 0 s, and a new jump source has no jump pending. The device no longer
    // calls back, or, where it had not said so, the player lets go of the
    // old sources first, as on every load.
    detachSources();
    jumpSource.reset();

    if (finiteSource != nullptr)
        attachSources();

    disablePlayback();
    noticeLabel->setText (kNoAudioDeviceText, juce::dontSendNotification);
}

void MainComponent::setPlayText (bool isPlaying)
{
    playButton->setButtonText (isPlaying ? "Stop" : "Play");
}

void MainComponent::playStop()
{
    if (! transport->isPlaying())
    {
        // The move publishes that the end lies behind before the start's
        // change message can ask.
        if (playedToEnd())
            jumpSource->moveNow (0.0);

        transport->start();
        // Without a source the transport does not start.
        setPlayText (transport->isPlaying());
    }
    else
    {
        stopAndRewind();
        setPlayText (false);
    }
}

void MainComponent::showError (const juce::String& message)
{
    if (auto* window = getParentComponent())
        window->setName (titleText);

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", message);
    detachLoadedFile();
}

void MainComponent::attachSources()
{
    transport->setSource (finiteSource.get(), 0, nullptr, reader->sampleRate, kMaxPlaybackChannels);
    jumpSource = std::make_unique<quentorAudioSource> (transport.get(), false, deviceManager->getAudioCallbackLock());
    player->setSource (jumpSource.get());
}

void MainComponent::disablePlayback()
{
    for (auto* button : { (juce::Button*) playButton.get(), (juce::Button*) jumpButton.get(),
                          (juce::Button*) cueBackButton.get(), (juce::Button*) cueForwardButton.get() })
        button->setEnabled (false);

    setPlayText (false);
}

void MainComponent::detachSources()
{
    // The player first: once it has let go, the audio thread no longer
    // reaches the jump source, which asks the transport about its source.
    player->setSource (nullptr);
    transport->setSource (nullptr, 0, nullptr, 0.0, kMaxPlaybackChannels);
}

void MainComponent::detachLoadedFile()
{
    stopAndRewind();
    detachSources();
    jumpSource.reset();
    finiteSource.reset();
    readerSource.reset();
    reader.reset();
    readerFailures = nullptr;
    currentFile = juce::File();
    analysisChain = nullptr;
    jumpTimes.clear();
    jumpTargets.clear();

    disablePlayback();
    thumbnail->clear();
}

void MainComponent::quitWhenIdle()
{
    if (load != nullptr)
    {
        load->quitWhenEnded = true;

        if (analysisTask != nullptr)
            analysisTask->signalThreadShouldExit();

        return;
    }

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
MainComponent::Load::Load (const juce::String& filePath)
    : path (filePath), chain (new QuentorAudioChain())
{
    chain->setAudioFileName (path);
    length = chain->getFileLength();
    sampleRate = chain->getFileSampleRate();
    numChannels = chain->getFileNumChannels();
}

void MainComponent::loadFile (const juce::String& path)
{
    if (isLoading())
        return;

    // Load and a drop have stopped playback and returned it to the start
    // before they come here, so nothing plays while this file is analysed.
    // The previous file stays attached until then: replaced when this load
    // succeeds, detached when it fails or is cancelled.
    auto next = std::make_unique<Load> (path);

    if (const auto refusal = FileRefusals::refusalAtOpen (next->chain->getFileRefusal(), next->length,
                                                          next->sampleRate, next->numChannels);
        refusal.isNotEmpty())
    {
        showError (refusal);
        return;
    }

    next->chain->setNumAnalysisChannels (next->numChannels);
    load = std::move (next);

    analysisTask.reset();
    analysisTask = std::make_unique<Analysis> (*this, load->chain.get(), load->length, load->sampleRate,
                                               load->numChannels, kAnalysisBlockSamples);
    // The progress window is modal, but no nested message loop runs here:
    // the framework's Linux event loop is not re-entrant (a loop run from
    // inside a dispatched callback corrupts the outer dispatch, which then
    // crashes or loses messages). The load goes on in analysisEnded.
    analysisTask->launchThread (juce::Thread::Priority::normal);
}

void MainComponent::loadChosenFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    loadFile (chosen.getFullPathName());
}

void MainComponent::analysisEnded (bool cancelled)
{
    // No load runs from here on, whatever the outcome.
    const auto ended = std::move (load);

    if (cancelled || ended->quitWhenEnded)
    {
        // No message; the title no longer names a file, as none is loaded.
        if (auto* window = getParentComponent())
            window->setName (titleText);

        detachLoadedFile();

        if (ended->quitWhenEnded)
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();

        return;
    }

    if (const auto refusal = ended->chain->getRefusalAfterAnalysis(); refusal.isNotEmpty())
    {
        showError (refusal);
        return;
    }

    if (attachAnalysedFile (*ended))
    {
        // Without an output device Play would start a transport that nothing
        // pulls; the file is shown, and the notice says why it cannot play.
        playButton->setEnabled (hasAudioOutput());
        noticeLabel->setText (hasAudioOutput() ? kNoticeText : kNoAudioDeviceText, juce::dontSendNotification);
    }
}

bool MainComponent::attachAnalysedFile (const Load& analysed)
{
    const auto& chain = analysed.chain;
    currentFile = juce::File (analysed.path);

    // A name that is not UTF-8 is shown as the escapes that stand for its
    // bytes: the framework's own file name may be cut or misplaced.
    const auto name = PathBytes::fileName (PathBytes::bytesOf (currentFile.getFullPathName()));

    if (auto* window = getParentComponent())
        window->setName (titleText + " - " + PathBytes::toString (PathBytes::isUtf8 (name) ? name
                                                                                        : PathBytes::escaped (name)));

    detachSources();

    // The jump source and the reader source point at what they play: they go
    // before the reader they read.
    jumpSource.reset();
    finiteSource.reset();
    readerSource.reset();
    auto opening = vynControllableAudio::openAudioFile (*formatManager, currentFile);
    reader = std::move (opening.reader);
    readerFailures = opening.readFailures;

    if (reader == nullptr)
    {
        // Gone or changed since the analysis read it. Nothing is left
        // attached, so the space bar cannot start a file that is not shown.
        showError (FileRefusals::refusalAtOpen (opening.refusal, 0, 0.0, 0));
        return false;
    }

    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);
    // Before the transport's resampler, which would carry a NaN on for ever.
    finiteSource = std::make_unique<FiniteAudioSource> (readerSource.get());
    attachSources();

    thumbnail->setFile (currentFile, reader.get());

    const auto entries = chain->getBarEntries();
    const int numEntries = chain->getNumBarEntries();

    if (numEntries > 0)
    {
        const auto step = (float) (1.0 / numEntries);

        for (const auto& entry : entries)
            thumbnail->addMarker (entry.time, colourForValue ((float) entry.label * step), {});
    }

    analysisChain = chain;
    jumpTimes = chain->getJumpTimes();
    jumpTargets = chain->getJumpTargets();
    return true;
}

//==============================================================================
void MainComponent::jumpAtNextBoundary (bool fromClick)
{
    if (jumpSource == nullptr || jumpSource->isJumpPending())
        return;

    const double position = getPlayPosition();
    const int index = JumpNavigation::nextJumpIndex (jumpTimes, jumpTargets.size(), position);

    if (index < 0)
    {
        thumbnail->setFollow (true);
        jumpSource->moveNow (0.0);
        return;
    }

    const double from = jumpTimes[index];
    double destination = 0.0;

    if (fromClick)
    {
        // Asked just below the jump point, so that the analyser matches the
        // bar where the jump happens, not the one the playhead is in.
        if (analysisChain != nullptr)
            destination = analysisChain->computeJumpTarget ((float) JumpNavigation::clickQueryTime (from),
                                                            (float) thumbnail->getClickedTime());
    }
    else
    {
        destination = JumpNavigation::jumpTargetTime (jumpTimes, jumpTargets[index]);
    }

    thumbnail->setFollow (true);
    jumpSource->scheduleJump (from, destination);
}

juce::Array<float> MainComponent::markerTimes() const
{
    juce::Array<float> times;

    for (int i = 0; i < thumbnail->getNumMarkers(); ++i)
        times.add (thumbnail->getMarkerTime (i));

    return times;
}

void MainComponent::cueBack()
{
    const double position = getPlayPosition();
    const auto starts = markerTimes();

    if (jumpSource != nullptr)
        jumpSource->moveNow (JumpNavigation::segmentStartTime (starts, JumpNavigation::cueBackIndex (starts, position)));
}

void MainComponent::cueForward()
{
    const double position = getPlayPosition();
    juce::Array<float> entryStarts;

    if (analysisChain != nullptr)
        for (const auto& entry : analysisChain->getBarEntries())
            entryStarts.add (entry.time);

    const int index = JumpNavigation::cueForwardIndex (entryStarts, position);
    // The view's time of that segment start; 0 s past the last one.
    if (jumpSource != nullptr)
        jumpSource->moveNow ((double) thumbnail->getMarkerTime (index));
}
