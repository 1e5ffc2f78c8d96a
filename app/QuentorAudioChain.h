#pragma once

#include "app/CvynHarloQuentorSource.h"
#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/StreamingFileAudioSource.h"

/*
    The analysis of one file as an audio-source chain: the streaming file
    source feeds the analysis bridge, its one stage. The application builds a
    new chain per file, names the file, tells the bridge the file's channel
    count, lets the analysis task pull the file through it, and then reads
    the results and asks jump queries here until the next file.

    A file that could not be read to its end (a read failed, or the file was
    cut while it was read) has no result: the bridge drops its analysis at
    the failure, and the chain's error is the failed read's message.

    The chain owns the bridge (its stage only borrows it) and counts the file
    source. Build it, name the file and read the results on the message
    thread; prepare, blocks and the first release belong to the analysis
    thread (AudioAnalysisTask), and never overlap the message thread's use.
*/
class QuentorAudioChain : public vynControllableAudio::AudioSourceChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<QuentorAudioChain>;

    QuentorAudioChain();
    // Releases the chain (the bridge then destroys its analysers), then
    // deletes the bridge.
    ~QuentorAudioChain() override;

    //==============================================================================
    // Opens the file at once through the file source's "audioFileName".
    void setAudioFileName (const juce::String& path);
    // Channels the bridge hands to the analysers; set before the analysis.
    void setNumAnalysisChannels (int n);

    // Hertz; 0.0 when the file could not be opened.
    double getFileSampleRate();
    // 0 when no file is open: no audio was found.
    int getFileNumChannels();
    // Samples, from the file source's "totalLength".
    juce::int64 getFileLength();
    // Why the file could not be opened; kind none when it was.
    const vynControllableAudio::AudioFileRefusal& getFileRefusal() const;

    // Any thread: a read of the open file has failed or met the end of the
    // file early; nothing read from there on is audio.
    bool hasReadFailed() const;
    // Why the file could not be read to its end ("Sorry, the file could not
    // be read past 0:12 (Input/output error)."); empty while every read of it
    // has succeeded.
    juce::String getReadFailureMessage() const;

    //==============================================================================
    // The failed read's message when there is one, else the bridge's
    // collected error text (empty without a failure).
    juce::String getErrorMessage() const;
    // Once the analysis has ended: why the file is not shown, first of a read
    // that failed, a file shorter than 20 seconds ("Sorry, audio file must be
    // longer than 20 seconds."; whatever the analysers made of so little), a
    // rate the beat tracker refused, the bridge's error text; empty when the
    // file and its analysis may be shown.
    juce::String getRefusalAfterAnalysis();
    const juce::Array<QuentorResultEntry>& getBarEntries() const;
    int getNumBarEntries() const;
    // Seconds: the place of the segment at clickedSeconds most like the place
    // at positionSeconds; 0 without a bar analyser.
    float computeJumpTarget (float positionSeconds, float clickedSeconds);
    juce::Array<float> getJumpTimes() const;
    juce::Array<int> getJumpTargets() const;

    CvynHarloQuentorSource& getAnalysisSource() const   { return *analysisSource; }
    vynControllableAudio::StreamingFileAudioSource& getFileSource() const { return *fileSource; }

private:
    CvynHarloQuentorSource* analysisSource = nullptr;   // owned
    vynControllableAudio::StreamingFileAudioSource::Ptr fileSource;
    // The open file's; set with the file, before the analysis.
    std::shared_ptr<const vynControllableAudio::ReadFailureRecord> readFailures;

    JUCE_DECLARE_NON_COPYABLE (QuentorAudioChain)
};
