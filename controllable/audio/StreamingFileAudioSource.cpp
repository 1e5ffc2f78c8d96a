/*
 * Turns each change of "audioFileName" into an opening or a close. openFile resolves the path,
 * opens the file on the calling thread through openAudioFile, and prepares a new reader source
 * before taking the proxy's lock only to swap it in. A refused file clears rate, channels, length
 * and reader, then resets the path, whose listener runs openFile again with the empty path and so
 * closes the source. Each change of the path ends in announceNewAudio, a refused one through that
 * second call.
 */
#include "controllable/audio/StreamingFileAudioSource.h"

#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/PresentLengthReader.h"
#include "controllable/audio/RegularFileInputStream.h"
#include "controllable/lib/ForwardingIntParameterValue.h"
#include "controllable/lib/ParameterTypes.h"
#include "controllable/lib/RelaxedAccess.h"
#include "controllable/lib/SamplesToSecondsModifier.h"
#include "controllable/lib/SecondsToTimeStringConverter.h"

#include <limits>
#include <memory>

namespace vynControllableAudio
{

namespace
{
// Blocks the reader source is prepared for when a file opens.
constexpr int kPrepareBlockSamples = 8192;
} // namespace

using vynControllableLib::relaxedLoad;
using vynControllableLib::relaxedStore;

StreamingFileAudioSource::StreamingFileAudioSource()
    : positionable(&readerSource),
      audioFileName(vynControllableLib::stringType->createParameter("audioFileName")),
      nextReadPosition(vynControllableLib::intType->createParameter("nextReadPosition")),
      nextReadSeconds(vynControllableLib::floatType->createParameter("nextReadSeconds")),
      totalLength(vynControllableLib::intType->createParameter("totalLength"))
{
    positionable.setPositionParameter(nextReadPosition.def);

    audioFileName.def->addListener(this, true);
    addParameter(audioFileName.def, false);

    totalLength.minValue.set(0);
    addParameter(totalLength.def, true);

    nextReadPosition.minValue.set(0);
    // Its maximum forwards to the length's value, so a file of 88200 samples bounds the position
    // to 0..88200.
    nextReadPosition.maxValue.replace(new vynControllableLib::ForwardingIntParameterValue(
        nextReadPosition.def, totalLength.value.getParameterValue()));
    addParameter(nextReadPosition.def, true);

    // The seconds parameter holds no value of its own: its value and limits forward to the sample
    // position, and the modifier, given this source as the rate provider, converts between them.
    nextReadSeconds.value.forwardTo(nextReadPosition.value);
    nextReadSeconds.minValue.forwardTo(nextReadPosition.minValue);
    nextReadSeconds.maxValue.forwardTo(nextReadPosition.maxValue);
    nextReadSeconds.def->setModifier(new vynControllableLib::SamplesToSecondsModifier(this));
    nextReadSeconds.def->setConverter(new vynControllableLib::SecondsToTimeStringConverter());
    addParameter(nextReadSeconds.def, true);
}

StreamingFileAudioSource::~StreamingFileAudioSource()
{
    // First, so that no change of the path can reach a half-destroyed source.
    audioFileName.def->removeListener(this, true);
    close();
}

double StreamingFileAudioSource::getSampleRate()
{
    return relaxedLoad(sampleRate);
}

int StreamingFileAudioSource::getNumChannels() const
{
    return relaxedLoad(numChannels);
}

vynControllableAPI::Parameter::Ptr StreamingFileAudioSource::getTotalLengthParameter() const
{
    return totalLength.def;
}

void StreamingFileAudioSource::parameterChanged(vynControllableAPI::Parameter::Ptr parameter)
{
    if (parameter.get() == audioFileName.def)
        openFile(audioFileName.value.get());
}

void StreamingFileAudioSource::openFile(const juce::String& path)
{
    // A relative path is taken from the current working directory; the empty path is never looked
    // at.
    juce::File file;
    if (path.isNotEmpty())
        file = juce::File::isAbsolutePath(path) ? juce::File(path)
                                                : juce::File::getCurrentWorkingDirectory().getChildFile(path);

    // No file there: a close, as for the empty path, that keeps the reason
    // for the caller's message.
    AudioFileRefusal noFile;
    if (path.isEmpty() || namesNoFile(file, noFile))
    {
        close();
        openRefusal = noFile;
        announceNewAudio();
        return;
    }

    std::unique_ptr<juce::AudioFormatReaderSource> opened;
    std::shared_ptr<const ReadFailureRecord> openedFailures;
    double openedRate = 0.0;
    int openedChannels = 0;
    {
        // A manager with the basic formats serves this opening only; the reader's rate and
        // channels are read before the source takes ownership of it (true).
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto opening = openAudioFile(formats, file);
        if (opening.reader == nullptr)
        {
            refuse(opening.refusal);
            return;
        }
        openedRate = opening.reader->sampleRate;
        openedChannels = static_cast<int>(opening.reader->numChannels);
        openedFailures = opening.readFailures;
        opened = std::make_unique<juce::AudioFormatReaderSource>(opening.reader.release(), true);
    }

    openRefusal = {};
    readFailures = std::move(openedFailures);
    relaxedStore(sampleRate, openedRate);
    relaxedStore(numChannels, openedChannels);
    // Written straight into the stored int, without notification; announceNewAudio notifies after
    // the swap. A null rawValue leaves the length as it was.
    if (auto* stored = totalLength.rawValue())
        relaxedStore(*stored, static_cast<int>(opened->getTotalLength()));
    // Prepared outside the lock, so the rendering thread waits only for the pointer exchange and
    // never meets an unprepared source.
    opened->prepareToPlay(kPrepareBlockSamples, openedRate);

    {
        const juce::ScopedLock guard(positionable.getLock());
        if (readerSource != nullptr)
            readerSource->releaseResources();
        delete readerSource;
        readerSource = opened.release();
    }

    announceNewAudio();
}

void StreamingFileAudioSource::close()
{
    openRefusal = {};
    {
        // Deleted under the lock, as the rendering thread reads through readerSource; rate,
        // channels and length keep their last values.
        const juce::ScopedLock guard(positionable.getLock());
        delete readerSource;
        readerSource = nullptr;
    }
    readFailures = nullptr;
}

void StreamingFileAudioSource::refuse(const AudioFileRefusal& reason)
{
    {
        // Zeroed in the same locked step as the reader's removal, so a block read after it finds
        // no source.
        const juce::ScopedLock guard(positionable.getLock());
        relaxedStore(sampleRate, 0.0);
        relaxedStore(numChannels, 0);
        delete readerSource;
        readerSource = nullptr;
        if (auto* stored = totalLength.rawValue())
            relaxedStore(*stored, 0);
    }

    // Outside the lock: the reset runs the listeners of "audioFileName",
    // this source's own close among them, and no listener may run under it.
    // The reason is kept after that close, which forgets any.
    audioFileName.value.set(juce::String());
    openRefusal = reason;
}

void StreamingFileAudioSource::announceNewAudio()
{
    // chain is null until attach; the length's listeners are notified even without a chain.
    if (chain != nullptr)
        chain->providerChanged(this);
    totalLength.def->notifyChange(1, false);
}

} // namespace vynControllableAudio
