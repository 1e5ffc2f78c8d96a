#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

#include "app/QuentorAudioChain.h"

/*
    Pulls one whole file through the analysis chain on a worker thread while
    a modal progress window ("Analyzing file...", a progress bar and a cancel
    button) keeps the user waiting. The chain's bridge does the post-analysis
    when the task releases the chain at the end, after the last block or after
    a cancel (then over the part read so far). A read of the file that fails
    ends the loop too, at once: that is no cancel but a failed analysis,
    which the chain reports (QuentorAudioChain::getReadFailureMessage).

    A cancel is never forced: the window waits until the worker has ended,
    however long the post-analysis takes, because a killed worker could leave
    the file source's reader lock or a parameter queue's lock held and the
    analysers half-built. The worker therefore never waits for the message
    thread.

    Start it from the message thread with launchThread and learn the outcome
    in threadComplete, after the worker has ended (a subclass overrides it):
    a nested modal loop (runThread) is avoided because JUCE's Linux event loop
    does not survive a message loop run inside another one. The window is
    modal all the same. The task counts the chain.
*/
class AudioAnalysisTask : public juce::ThreadWithProgressWindow,
                          private juce::Button::Listener
{
public:
    // totalLength in samples, sampleRate in hertz, blockSize in samples (512
    // in this program).
    AudioAnalysisTask (QuentorAudioChain* chain, juce::int64 totalLength, double sampleRate,
                       int numChannels, int blockSize);
    ~AudioAnalysisTask() override;

    void run() override;
    // Records the framework's view of a cancel; a subclass calls it first and
    // then reads wasCancelled.
    void threadComplete (bool userPressedCancel) override;

    // Message thread, once the worker has ended: the user cancelled the
    // analysis. A press of Cancel counts from the moment it happens, also
    // when the worker ends before the window's timer notices the press.
    bool wasCancelled() const noexcept      { return cancelled; }

    //==============================================================================
    struct LoopOutcome
    {
        juce::int64 blocks = 0;        // blocks asked of the source
        bool exitRequested = false;    // the loop ended on shouldExit before the end
        bool readFailed = false;       // the loop ended on readFailed, after the block that failed
    };

    // The worker's whole job, free of the window so that it can be driven
    // directly: rewinds (when rewind is not null), prepares the source for
    // blockSize samples at sampleRate, asks it for blocks of at most blockSize
    // samples until totalLength samples are read, shouldExit (asked before
    // every block) says so or readFailed (asked after every block) says that
    // the block could not be read, reporting (total - remaining) / total
    // after each block read whole, and finally releases the source. A length
    // of 0 or less, or a block size below 1, reads nothing but still prepares
    // and releases.
    static LoopOutcome pullThrough (juce::AudioSource& source, juce::PositionableAudioSource* rewind,
                                    juce::int64 totalLength, double sampleRate, int numChannels, int blockSize,
                                    const std::function<bool()>& shouldExit,
                                    const std::function<void (double)>& setProgressValue,
                                    const std::function<bool()>& readFailed = {});

private:
    // The window's Cancel button: the press is recorded, and the worker asked
    // to end, at once.
    void buttonClicked (juce::Button*) override;

    // The framework's window reads its progress value, a plain double, from
    // a timer on the message thread. The worker therefore publishes its
    // progress here, and this timer hands it to the window on the message
    // thread, so that no thread writes what another reads unguarded.
    struct ProgressRelay : juce::Timer
    {
        explicit ProgressRelay (AudioAnalysisTask& t) : task (t) {}
        void timerCallback() override { task.setProgress (task.publishedProgress.load()); }
        AudioAnalysisTask& task;
    };

    std::atomic<double> publishedProgress { 0.0 };   // 0 to 1, written by the worker
    ProgressRelay progressRelay { *this };

    QuentorAudioChain::Ptr chain;
    juce::int64 totalLength;
    double sampleRate;
    int numChannels;
    int blockSize;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (AudioAnalysisTask)
};
