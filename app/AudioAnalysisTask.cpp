#include "app/AudioAnalysisTask.h"

namespace
{
    // Wait for the worker for as long as it takes: never kill it.
    constexpr int kWaitUntilEndedWhenCancelling = -1;

    // The progress window's only button is its Cancel.
    juce::Button* cancelButton (juce::Component* window)
    {
        if (window != nullptr)
            for (auto* child : window->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    return button;

        return nullptr;
    }
}

AudioAnalysisTask::AudioAnalysisTask (QuentorAudioChain* chainToAnalyse, juce::int64 lengthInSamples,
                                      double rate, int channels, int samplesPerBlock)
    : juce::ThreadWithProgressWindow ("Analyzing file...", true, true, kWaitUntilEndedWhenCancelling, {}, nullptr),
      chain (chainToAnalyse),
      totalLength (lengthInSamples),
      sampleRate (rate),
      numChannels (channels),
      blockSize (samplesPerBlock)
{
    // Its listeners hear the press before the window leaves its modal state.
    if (auto* cancel = cancelButton (getAlertWindow()))
        cancel->addListener (this);

    constexpr int kProgressRelayMs = 50;
    progressRelay.startTimer (kProgressRelayMs);
}

AudioAnalysisTask::~AudioAnalysisTask()
{
    if (auto* cancel = cancelButton (getAlertWindow()))
        cancel->removeListener (this);

    // The base waits for a running worker; the chain must outlive it.
    stopThread (kWaitUntilEndedWhenCancelling);
    progressRelay.stopTimer();
    chain = nullptr;
}

void AudioAnalysisTask::run()
{
    if (chain == nullptr)
        return;

    auto* source = chain->getAudioSource();
    if (source == nullptr)
        return;

    pullThrough (*source, chain->getSourcePositionable(), totalLength, sampleRate, numChannels, blockSize,
                 [this] { return threadShouldExit(); },
                 [this] (double progress) { publishedProgress.store (progress); },
                 [this] { return chain->hasReadFailed(); });
}

void AudioAnalysisTask::buttonClicked (juce::Button*)
{
    cancelled = true;
    signalThreadShouldExit();
}

void AudioAnalysisTask::threadComplete (bool userPressedCancel)
{
    cancelled = cancelled || userPressedCancel;
}

AudioAnalysisTask::LoopOutcome AudioAnalysisTask::pullThrough (juce::AudioSource& source,
                                                               juce::PositionableAudioSource* rewind,
                                                               juce::int64 totalLength, double sampleRate,
                                                               int numChannels, int blockSize,
                                                               const std::function<bool()>& shouldExit,
                                                               const std::function<void (double)>& setProgressValue,
                                                               const std::function<bool()>& readFailed)
{
    LoopOutcome outcome;

    if (rewind != nullptr)
        rewind->setNextReadPosition (0);

    source.prepareToPlay (blockSize, sampleRate);

    {
        juce::AudioBuffer<float> buffer (juce::jmax (numChannels, 0), juce::jmax (blockSize, 0));

        // Counting down to more than zero, not to exactly zero: a wrapped,
        // negative length must end the loop instead of running it for ever.
        juce::int64 remaining = blockSize > 0 ? totalLength : 0;
        while (remaining > 0)
        {
            if (shouldExit && shouldExit())
            {
                outcome.exitRequested = true;
                break;
            }

            const int n = (int) juce::jmin ((juce::int64) blockSize, remaining);
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
            ++outcome.blocks;

            // Nothing after a failed read is the file's audio.
            if (readFailed && readFailed())
            {
                outcome.readFailed = true;
                break;
            }

            remaining -= n;

            if (setProgressValue)
                setProgressValue ((double) (totalLength - remaining) / (double) totalLength);
        }

        // The post-analysis runs here, over whatever was read.
        source.releaseResources();
    }

    return outcome;
}
