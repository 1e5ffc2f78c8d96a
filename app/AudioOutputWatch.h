#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

/*
    Stands between the output device and the callback that fills it, passes
    every call on unchanged, and records whether the device still runs, so
    that the window can stop offering playback once the device has gone.

    Backends say that their device went away in different ways: JACK's
    backend stops it from the JACK thread when the server quits or is killed
    (audioDeviceStopped), a backend may report an error (audioDeviceError),
    and the ALSA backend's thread simply ends after a failed read or write,
    telling nobody: blocks stop coming, and only the device itself then says
    that it is no longer playing. The first two are recorded here; for the
    third the message thread asks the device itself, but only once no block
    has come for a while (isSilentFor), so that a device that runs is never
    asked while its own thread may change its state.

    Threads: the AudioIODeviceCallback calls come on the device's thread (or,
    for the start and for stops that the program itself asks for, on the
    message thread); the inner callback is called first, so once the message
    thread sees a stop, the inner callback has been told about it. The
    queries run on the message thread. Nothing here locks or allocates.
*/
class AudioOutputWatch : public juce::AudioIODeviceCallback
{
public:
    // inner: the callback that fills the device's output; it must outlive this.
    explicit AudioOutputWatch (juce::AudioIODeviceCallback& inner);

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    //==============================================================================
    // Message thread: a device has been started through this callback.
    bool hasStarted() const noexcept;
    // Message thread: the device has stopped without being started again,
    // or has reported an error.
    bool hasStoppedOrFailed() const noexcept;

    // Message thread, from its timer: whether no block has come for at least
    // milliseconds, as of the calls to this function (a block counted since
    // the previous call starts the time afresh).
    bool isSilentFor (double milliseconds);

private:
    juce::AudioIODeviceCallback& inner;
    std::atomic<bool> started { false };
    std::atomic<bool> running { false };
    std::atomic<bool> failed { false };
    std::atomic<std::uint32_t> blocks { 0 };

    // Message thread only.
    std::uint32_t blocksSeen = 0;
    double lastBlockSeenMs = 0.0;      // juce::Time::getMillisecondCounterHiRes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioOutputWatch)
};
