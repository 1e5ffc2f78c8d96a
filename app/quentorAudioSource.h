#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/*
    The playback source between the audio source player and the transport. It
    passes audio through unchanged until a jump is scheduled; then it makes
    playback leave the file at one sample and go on at another, exactly at the
    sample where the jump is due, even inside a device block.

    Positions are counted in the transport's output samples (the device rate)
    and measured against the transport's next read position. At a resampling
    ratio of 1 the transport reads 3 samples ahead of what it has put out, so
    the destination's first sample is heard 3 output samples before the read
    position reaches the jump point; that offset is the transport's own and
    is inaudible.

    Threads: scheduleJump and isJumpPending run on the message thread; the
    AudioSource calls run on the audio device thread. No lock is taken here:
    the message thread writes the jump fields only while no jump is pending
    and sets the pending flag last (release); the audio thread reads them only
    while the flag is set and clears it last (release).
*/
class quentorAudioSource : public juce::AudioSource
{
public:
    // transport: the wrapped transport; deleted by the destructor only when
    // deleteSource is true.
    quentorAudioSource (juce::AudioTransportSource* transport, bool deleteSource);
    ~quentorAudioSource() override;

    //==============================================================================
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    //==============================================================================
    // Message thread. Makes playback leave the file at fromSeconds and go on at
    // toSeconds. Ignored while a jump is pending, when the transport has no
    // length, and for a time that is not a number.
    void scheduleJump (double fromSeconds, double toSeconds);

    // Message thread: a scheduled jump has not been performed (or dropped) yet.
    bool isJumpPending() const;

    // Any thread: the transport had played its source to the end as of the
    // last rendered block (false before the first).
    bool hasPlayedToEnd() const noexcept    { return playedToEnd.load (std::memory_order_acquire); }

private:
    // Audio thread, after every block.
    void publishPlayedToEnd();

    juce::OptionalScopedPointer<juce::AudioTransportSource> source;
    std::atomic<bool> jumpPending { false };
    std::atomic<bool> playedToEnd { false };
    juce::int64 jumpFromSample = 0;    // the jump point, output samples
    juce::int64 jumpToSample = 0;      // the destination, output samples

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (quentorAudioSource)
};
