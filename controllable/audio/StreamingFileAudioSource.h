#pragma once

// Reads one WAV or AIFF file and offers it as a positionable, controllable
// audio source, driven through four parameters:
//   "audioFileName"    the path; setting it opens (or, when it names no
//                      file, closes) the file before the setter returns;
//   "totalLength"      the file's length in samples;
//   "nextReadPosition" the read position in samples, within [0, length];
//   "nextReadSeconds"  the same position in seconds, shown as m:ss.mmm.
// The file is read at the length it holds (PresentLengthReader.h). A file
// that is refused there (no audio, not a regular file, not readable, a
// layout no reader decodes, a rate or channel count no reader carries,
// more frames than an int holds) leaves a rate of 0.0 and 0 channels,
// resets "audioFileName" to "" and keeps the reason for the caller
// (getOpenRefusal). A path where no file is (missing, a folder) closes the
// source as the empty path does, keeping rate, channels and length, and
// keeps the reason too. A read of the open file that fails, or meets the
// end of a file cut meanwhile, gives silence from there on and is kept in
// the file's failure record (getReadFailures).
//
// Threads: the file may be set from any thread and opens on that thread;
// blocks are read on the rendering thread under the reader lock, which the
// opening thread takes only to swap readers. Rate, channel count, length
// and the failure record are written outside the lock, so they must not be
// read while a file opens.

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/audio/AudioFileChunks.h"
#include "controllable/audio/AudioSourceProvider.h"
#include "controllable/audio/PositionableAudioProxy.h"
#include "controllable/audio/ReadFailureRecord.h"
#include "controllable/handle/ParameterHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/SampleRateProvider.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vynControllableAudio
{

class StreamingFileAudioSource : public vynControllableLib::BasicControllable,
                                 public PositionableAudioSourceProvider,
                                 public vynControllableAPI::ParameterChangeListener,
                                 public vynControllableLib::SampleRateProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamingFileAudioSource>;

    // No file open: rate 44100.0, 0 channels, length 0.
    StreamingFileAudioSource();
    ~StreamingFileAudioSource() override;

    //==============================================================================
    juce::PositionableAudioSource* getPositionableSource() override { return &positionable; }
    bool hasControllable() override { return true; }
    vynControllableAPI::Controllable* getControllable() override { return this; }
    // Remembers the chain (not counted) so that it hears of every new file.
    void attach(AudioSourceChain* newChain, AudioSourceProvider*) override { chain = newChain; }

    // Samples per second of the open file; 0.0 after a failed open.
    double getSampleRate() override;
    // 0 after a failed open: no audio was found.
    int getNumChannels() const;
    vynControllableAPI::Parameter::Ptr getTotalLengthParameter() const;
    // Why the last path gave no file; kind none after a successful opening
    // and after the empty path.
    const AudioFileRefusal& getOpenRefusal() const { return openRefusal; }
    // The open file's first failed read (ReadFailureRecord.h); null while no
    // file is open. Setting the file replaces this pointer without a lock,
    // so, like the rate, ask for it only while no file opens or closes (on
    // the thread that sets the file, once it is set). The record it returns
    // may then be asked from any thread.
    std::shared_ptr<const ReadFailureRecord> getReadFailures() const { return readFailures; }

    // Opens or closes the file when "audioFileName" changes.
    void parameterChanged(vynControllableAPI::Parameter::Ptr parameter) override;

private:
    void openFile(const juce::String& path);
    void close();
    void refuse(const AudioFileRefusal& reason);
    void announceNewAudio();

    PositionableAudioProxy<juce::AudioFormatReaderSource> positionable;
    vynControllableHandle::StringParamDefHandle audioFileName;
    vynControllableHandle::IntParamDefHandle nextReadPosition;
    vynControllableHandle::FloatParamDefHandle nextReadSeconds;
    vynControllableHandle::IntParamDefHandle totalLength;
    juce::AudioFormatReaderSource* readerSource = nullptr; // owned; swapped under the reader lock
    double sampleRate = 44100.0;
    int numChannels = 0;
    AudioFileRefusal openRefusal; // written with the rate and channel count
    std::shared_ptr<const ReadFailureRecord> readFailures; // the open file's; written with the rate
    AudioSourceChain* chain = nullptr; // not counted: the chain counts this source

    JUCE_DECLARE_NON_COPYABLE(StreamingFileAudioSource)
};

} // namespace vynControllableAudio
