#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <limits>
#include <optional>

/*
    The playback source between the audio source player and the transport. It
    passes audio through unchanged until a jump is scheduled; then it makes
    playback leave the file at one sample and go on at another, exactly at the
    sample where the jump is due, even inside a device block.

    Every seam, a scheduled jump's or a move at once (moveNow), is smoothed:
    for seamFadeLength samples from the seam on, the output is a linear
    crossfade from what the transport would have played on (the old
    continuation, read ahead into scratch at the seam) to the destination,
    which is rendered into the block in its own place, so that from the end
    of the fade on the output is exactly the destination and keeps the
    timing it would have without a fade. Linear gains sum to 1: the output
    never exceeds the louder of the two signals (equal-power gains reach
    1.41 when the two are alike, and jumps go to alike places), and its
    sample-to-sample step stays within the larger of the two signals' own
    steps plus 2 × peak / (length + 1). The dip in loudness that linear gains
    give unrelated material lasts 3 ms and is not heard. A fade that has
    begun runs to its end whatever the transport does meanwhile: when Stop
    fades the transport's block out, the old continuation goes on fading out
    beside it.

    Positions are counted in the transport's output samples (the device rate)
    and measured against the transport's next read position. At a resampling
    ratio of 1 the transport reads 3 samples ahead of what it has put out, so
    the destination's first sample is heard 3 output samples before the read
    position reaches the jump point; that offset is the transport's own and
    is inaudible.

    Threads: scheduleJump, isJumpPending, moveNow and getPosition run on the
    message thread; the AudioSource calls run on the audio device thread,
    which holds the device's callback lock around each of them (the device
    manager does). The audio thread takes no lock of its own here. While this
    source is attached, the transport's position is changed only inside the
    device callback (blocks, seams, a move taken from moveNow) or, by the
    message thread, under the callback lock (moveNow while stopped), and the
    message thread reads it only under that lock (getPosition): the reader
    source's position is a plain field that the framework reads and writes
    without a lock of its own. The jump fields cross without a lock: the
    message thread writes them only while no jump is pending and sets the
    pending flag last (release); the audio thread reads them only while the
    flag is set and clears it last (release). A move while playing crosses in
    one atomic position. Whether the transport has played to the end is
    published by whoever moved it last, in the same locked stretch: the audio
    thread after every block, the message thread after a move while stopped,
    so that it is never stale when the message thread reads it. The fade state
    belongs to the audio thread; its scratch is sized in prepareToPlay. A read
    of the file that fails under the transport is not this source's concern:
    the reader gives silence from the first frame it could not read, and the
    message thread stops the transport and detaches this source (as for any
    failed file) once it has seen the failure.
*/
class quentorAudioSource : public juce::AudioSource
{
public:
    // transport: the wrapped transport; deleted by the destructor only when
    // deleteSource is true. callbackLock: the lock that the device holds
    // around every call of the AudioSource operations below (the device
    // manager's audio callback lock); it must outlive this source.
    quentorAudioSource (juce::AudioTransportSource* transport, bool deleteSource, juce::CriticalSection& callbackLock);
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
    // last rendered block or the last move while stopped, whichever came
    // later (false before either).
    bool hasPlayedToEnd() const noexcept    { return playedToEnd.load (std::memory_order_acquire); }

    // Message thread. Moves playback to toSeconds at once, with the seam
    // smoothed like a jump's: while the transport plays, the move is taken
    // at the first sample of the next device block; while it is stopped, its
    // position is set directly under the callback lock, and whether it has
    // played to the end is published with it. A pending jump is left as it
    // is. Ignored for a time that is not a number. The only way to change
    // the transport's position while this source is attached.
    void moveNow (double toSeconds);

    // Message thread: the transport's position in seconds, read under the
    // callback lock.
    double getPosition() const;

    // The length of every seam's crossfade at a device rate, in samples:
    // about 3 ms, at least 1.
    static int seamFadeLength (double sampleRate);

private:
    static constexpr juce::int64 kNoMove = std::numeric_limits<juce::int64>::min();
    // Channels that the crossfade covers; the transport plays at most two.
    static constexpr int kFadeChannels = 8;

    // Audio thread: a seam at the transport's next output sample. Reads the
    // old continuation into scratch, folds a fade that is still running into
    // it, starts the fade and moves the transport to toSample.
    void beginSeam (juce::int64 toSample);
    // Audio thread: the transport renders the block, then the running fade
    // (if any) is mixed into its first samples.
    void renderAndFade (const juce::AudioSourceChannelInfo& info);
    float fadeInGain (int k) const noexcept;

    // Audio thread after every block, or the message thread under the
    // callback lock after a move.
    void publishPlayedToEnd();
    // The transport's output samples per second, read under the callback
    // lock; empty while it has no length.
    std::optional<juce::int64> outputRate() const;

    juce::OptionalScopedPointer<juce::AudioTransportSource> source;
    juce::CriticalSection& callbackLock;
    std::atomic<bool> jumpPending { false };
    std::atomic<bool> playedToEnd { false };
    juce::int64 jumpFromSample = 0;    // the jump point, output samples
    juce::int64 jumpToSample = 0;      // the destination, output samples
    std::atomic<juce::int64> moveRequest { kNoMove };   // output samples, kNoMove when none

    // Audio thread only.
    int fadeLength = 0;                // samples; 0 until prepared
    int fadeDone = 0;                  // samples of the running fade already out; fadeLength when none runs
    int maxRenderSamples = 0;          // the expected block size: the most the transport is asked for at once
    juce::AudioBuffer<float> fadeScratch[2];   // the old continuation of the running fade, and a spare
    int fadeFrom = 0;                  // which scratch holds the running fade

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (quentorAudioSource)
};
