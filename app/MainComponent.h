#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "app/KestrinLook.h"
#include "app/QuentorAudioChain.h"
#include "controllable/audio/ReadFailureRecord.h"

class AudioAnalysisTask;
class AudioOutputWatch;
class FiniteAudioSource;
class VYNAudioThumbnail;
class quentorAudioSource;

/*
    The content of the main window and the owner of everything the program
    does with one audio file: the buttons, labels, images and the waveform
    view; the audio output (device manager → player → jump source →
    transport → finite source, which silences NaN and infinite samples →
    reader source); and the road of one file, from the dialog or a drop
    through the analysis behind its progress window to the zones, the jump
    lists and an enabled Play button. What plays is what the window shows: a
    failed or cancelled load leaves no file loaded at all, and without an
    output device a file is shown but not offered for playing. A device that
    stops or fails while the program runs counts as none from then on
    (within two ticks of the timer): playback stops, a pending jump is
    dropped, the file stays shown, and the device is not opened again.

    A file that cannot be read to its end fails: during its analysis, the
    load fails with the reason; during playback, the reader gives silence
    from the first frame it could not read, and the timer then stops
    playback and fails the file the same way (an "Error" box saying where
    and why, nothing left loaded).

    Jump, a click on the waveform during playback and the two cue buttons
    move through the piece's structure (jumpAtNextBoundary, cueBack,
    cueForward). Jump and click hand a jump to the audio thread through the
    jump source, which performs it at the exact sample; the cues move the
    transport at once, also through the jump source, which smooths the seam.

    Everything here runs on the message thread. While an analysis runs
    (behind its modal progress window, with the message loop running on),
    further loads and drops are ignored. While a file is attached, the
    transport's position is moved and read only through the jump source,
    which does both without racing the audio thread. The playback reader's
    failure record is the one other thing the two threads share: the audio
    thread writes it (lock-free, without allocating) when a read fails, and
    the timer reads it.
*/
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::ChangeListener,
                      public juce::FileDragAndDropTarget,
                      public juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    // The space bar (without shift, control or alt) plays or stops, only while
    // Play is enabled. Always false, so the key travels on.
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // Decided by the first path only; false for an empty list.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    // Stops, rewinds and loads the first path; ignored while an analysis runs.
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    // Every 20 ms: tells the view whether and where the transport plays,
    // fails the file when a playback read has failed, and notices an output
    // device that has gone.
    void timerCallback() override;

    //==============================================================================
    // The road of one file: analyse it behind the modal progress window, then
    // show its zones and make it playable, or show why not. Returns once the
    // analysis has started (or the file was refused); the load ends when the
    // analysis does (isLoading). Ignored while another load runs.
    void loadFile (const juce::String& path);
    // The file dialog's choice (none when it was cancelled), as the
    // framework hands it over.
    void loadChosenFile (const juce::File& chosen);

    // The failure of a load: the plain title, an "Error" box that does not
    // block the caller, and nothing left loaded (detachLoadedFile).
    void showError (const juce::String& message);

    // Starts playback, or stops it and returns to 0 s.
    void playStop();

    // Zone colour for v in [0, 1]: blue at 0, green at 0.5, red at 1, alpha 0.4.
    static juce::Colour colourForValue (float v);

    // "quentor " and the bar analyser's major and minor version, e.g. "quentor 1.0".
    juce::String getTitleText() const;

    // ".wav", ".aiff", ".aif", in this order.
    static juce::StringArray getAudioFileExtensions();
    // The extension, with its dot, is one of those, in any case.
    static bool isSupportedAudioFile (const juce::File& file);
    // An invalid image when the data is not a PNG that can be decoded.
    static juce::Image loadEmbeddedPng (const void* data, size_t numBytes);

    //==============================================================================
    // Jump (fromClick false) or a click on the waveform during playback
    // (fromClick true): at the next jump point more than 0.1 s ahead, go on at
    // its jump target or at the clicked segment's place most like it. Without
    // such a point, back to 0 s at once. Dropped while a jump is pending.
    void jumpAtNextBoundary (bool fromClick);
    // To the start of the playing segment, or of the one before it within
    // the first second of a segment; 0 s before the first segment start.
    void cueBack();
    // To the next segment start; from inside the last segment, to 0 s.
    void cueForward();

    //==============================================================================
    // Whether a load's analysis runs (its window is up).
    bool isLoading() const noexcept                         { return load != nullptr; }
    // Ends a running analysis as soon as it can and quits the application
    // once it has; plain quit when nothing loads. The window's
    // close button comes here, so closing during an analysis ends cleanly.
    void quitWhenIdle();

    // What the window, the tests and the navigation read.
    juce::AudioTransportSource& getTransport() noexcept     { return *transport; }
    // The transport's position in seconds, read without racing the audio
    // thread, which moves it (0 while nothing is loaded). The transport's
    // own getCurrentPosition is for when no device calls back.
    double getPlayPosition() const;
    quentorAudioSource* getJumpSource() const noexcept      { return jumpSource.get(); }
    VYNAudioThumbnail& getThumbnail() noexcept              { return *thumbnail; }
    QuentorAudioChain* getAnalysisChain() const noexcept    { return analysisChain.get(); }
    AudioAnalysisTask* getAnalysisTask() const noexcept     { return analysisTask.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept   { return *deviceManager; }
    juce::AudioSourcePlayer& getPlayer() noexcept           { return *player; }
    const juce::Array<float>& getJumpTimes() const noexcept { return jumpTimes; }
    const juce::Array<int>& getJumpTargets() const noexcept { return jumpTargets; }
    const juce::File& getCurrentFile() const noexcept       { return currentFile; }
    juce::Button& getLoadButton() noexcept                  { return *loadButton; }
    juce::Button& getPlayButton() noexcept                  { return *playButton; }
    juce::Button& getJumpButton() noexcept                  { return *jumpButton; }
    juce::Button& getCueBackButton() noexcept               { return *cueBackButton; }
    juce::Button& getCueForwardButton() noexcept            { return *cueForwardButton; }
    juce::Label& getNoticeLabel() noexcept                  { return *noticeLabel; }
    const juce::Image& getLogoImage() const noexcept        { return logoImage; }
    const juce::Image& getIconImage() const noexcept        { return iconImage; }
    juce::HyperlinkButton& getHyperlink() noexcept          { return *hyperlink; }

private:
    class Analysis;

    // What one load carries from loadFile to analysisEnded: the file, the
    // chain that has opened it, and what the chain found out about it.
    struct Load
    {
        // Opens the file in a new chain at once and reads its facts.
        explicit Load (const juce::String& path);

        juce::String path;
        QuentorAudioChain::Ptr chain;
        juce::int64 length = 0;         // samples, at the file's rate
        double sampleRate = 0.0;        // hertz
        int numChannels = 0;
        bool quitWhenEnded = false;     // the window was closed during the analysis
    };

    // The rest of a load once its analysis has ended (or was cancelled).
    void analysisEnded (bool cancelled);

    // The end of a load whose analysis succeeded: playback, view,
    // zones, jump lists. False (with the error shown) when the file cannot
    // be read for playback any more.
    bool attachAnalysedFile (const Load& analysed);
    // A read of the playing file failed (or met the end of a file cut
    // meanwhile): playback stops and the file fails with the reason.
    void failOnPlaybackReadFailure();
    // What plays is what the window shows: after a failed or cancelled load
    // nothing does. Stops the transport, releases the playback sources, the
    // chain and the jump lists, disables Play, Jump and the cues and clears
    // the view.
    void detachLoadedFile();
    // Sets the transport on the loaded file's source and the player on a new
    // jump source over it (no jump pending, at 0 s).
    void attachSources();
    // Detaches the player from the jump source and the transport from the
    // reader source, in the order that is safe while the device runs.
    void detachSources();
    // Play (reading Play), Jump and the cues disabled.
    void disablePlayback();
    // An output device is open and has not gone since: without one nothing
    // is offered for playing.
    bool hasAudioOutput() const;
    // The output device has stopped, reported an error, or (after its blocks
    // have stopped coming) says that it no longer plays.
    bool audioOutputHasGone();
    // From now on there is no output: playback stops at once, with no pending
    // jump, Play, Jump and the cues are disabled, and the notice says so. The
    // file stays loaded and shown.
    void loseAudioOutput();
    void setPlayText (bool isPlaying);
    // Stops the transport and returns it to 0 s.
    void stopAndRewind();
    // The transport has played its source to the end (false without a source).
    bool playedToEnd() const;
    juce::Array<float> markerTimes() const;

    KestrinLook lookAndFeel;
    QuentorAudioChain::Ptr analysisChain;
    std::unique_ptr<AudioAnalysisTask> analysisTask;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    std::unique_ptr<juce::AudioSourcePlayer> player;
    std::unique_ptr<AudioOutputWatch> outputWatch;   // the device's callback; passes it on to the player
    bool audioOutputLost = false;       // the device went while the program ran
    std::unique_ptr<juce::AudioTransportSource> transport;
    std::unique_ptr<juce::AudioFormatManager> formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::shared_ptr<const vynControllableAudio::ReadFailureRecord> readerFailures;   // the playback reader's
    std::unique_ptr<quentorAudioSource> jumpSource;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<FiniteAudioSource> finiteSource;   // between reader source and transport
    juce::File currentFile;
    std::unique_ptr<VYNAudioThumbnail> thumbnail;
    std::unique_ptr<juce::TextButton> playButton;
    std::unique_ptr<juce::TextButton> loadButton;
    std::unique_ptr<juce::Label> noticeLabel;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::Label> nameLabel;
    juce::Image logoImage;
    juce::Image iconImage;
    std::unique_ptr<juce::HyperlinkButton> hyperlink;
    juce::String titleText;
    int logoWidth = 94;                 // drawn width of the logo, pixels
    std::unique_ptr<juce::ArrowButton> cueForwardButton;
    std::unique_ptr<juce::ArrowButton> cueBackButton;
    std::unique_ptr<juce::TextButton> jumpButton;
    juce::Array<float> jumpTimes;       // seconds, ascending
    juce::Array<int> jumpTargets;       // per jump time, the index of its target

    std::unique_ptr<Load> load;         // the load whose analysis runs; null otherwise
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
