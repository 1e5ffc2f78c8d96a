/*
 * Builds one file's analysis chain: a streaming file source supplies the audio and the analysis
 * bridge is the single stage, under a forward-to-first strategy. Queries about the file go to the
 * file source, and results and jump queries go to the bridge. The read-failure record is fetched
 * when the file is named and shared with the bridge. Every message getter checks that record
 * first, so a partly read file reports its failed read ahead of anything else.
 */
#include "app/QuentorAudioChain.h"

#include "app/FileRefusals.h"
#include "controllable/lib/ForwardingStrategies.h"

namespace
{
    // The message's text repeats this figure, so the two must change together.
    constexpr double kMinimumFileSeconds = 20.0;
    const char* const kTooShortMessage = "Sorry, audio file must be longer than 20 seconds.";
}

QuentorAudioChain::QuentorAudioChain()
    : vynControllableAudio::AudioSourceChain (new vynControllableLib::ForwardToFirstStrategy(), nullptr)
{
    analysisSource = new CvynHarloQuentorSource();
    fileSource = new vynControllableAudio::StreamingFileAudioSource();
    setSourceProvider (fileSource.get());
    // The bridge is held as a raw pointer and deleted by the destructor.
    addSource (analysisSource, false);
}

QuentorAudioChain::~QuentorAudioChain()
{
    // Released first, so the stage stops using the bridge before it is deleted.
    releaseResources();
    fileSource = nullptr;
    delete analysisSource;
    analysisSource = nullptr;
}

void QuentorAudioChain::setAudioFileName (const juce::String& path)
{
    if (auto* parameter = fileSource->getParameter ("audioFileName"))
        parameter->getValue()->setString (path);

    // Fetched after the name is set, so the record belongs to the file that was just opened; this
    // happens even when no "audioFileName" parameter exists.
    readFailures = fileSource->getReadFailures();
    analysisSource->SetReadFailures (readFailures);
}

void QuentorAudioChain::setNumAnalysisChannels (int n)
{
    analysisSource->SetNumChannels (n);
}

double QuentorAudioChain::getFileSampleRate()
{
    return fileSource->getSampleRate();
}

int QuentorAudioChain::getFileNumChannels()
{
    return fileSource->getNumChannels();
}

juce::int64 QuentorAudioChain::getFileLength()
{
    const auto length = fileSource->getTotalLengthParameter();
    // 0 when the file source has no "totalLength" parameter.
    return length != nullptr ? (juce::int64) length->getValue()->getInt() : 0;
}

const vynControllableAudio::AudioFileRefusal& QuentorAudioChain::getFileRefusal() const
{
    return fileSource->getOpenRefusal();
}

bool QuentorAudioChain::hasReadFailed() const
{
    // False until a file has been named.
    return readFailures != nullptr && readFailures->hasFailed();
}

juce::String QuentorAudioChain::getReadFailureMessage() const
{
    if (readFailures != nullptr)
        if (const auto failure = readFailures->failure())
            return FileRefusals::readFailureMessage (*failure, fileSource->getSampleRate());

    return {};
}

juce::String QuentorAudioChain::getErrorMessage() const
{
    // What the analysers made of a file that was not read whole is no reason.
    if (const auto readFailure = getReadFailureMessage(); readFailure.isNotEmpty())
        return readFailure;

    return analysisSource->GetErrorMessage();
}

juce::String QuentorAudioChain::getRefusalAfterAnalysis()
{
    // A file that was not read whole has no result, whatever its length and
    // whatever the analysers made of the part that was read.
    if (const auto readFailure = getReadFailureMessage(); readFailure.isNotEmpty())
        return readFailure;

    // At 44100 Hz, 882000 samples is exactly 20 s and passes, while one sample fewer is refused.
    // With a rate of 0.0 the quotient is NaN or infinite, the test fails, and the check moves on.
    if ((double) getFileLength() / getFileSampleRate() < kMinimumFileSeconds)
        return kTooShortMessage;

    // Tested only after the length, so a file that is both short and at a refused rate reports its
    // length.
    if (analysisSource->IsSampleRateRefused())
        return FileRefusals::sampleRateMessage (getFileSampleRate());

    return analysisSource->GetErrorMessage();
}

const juce::Array<QuentorResultEntry>& QuentorAudioChain::getBarEntries() const
{
    return analysisSource->GetMarkers();
}

int QuentorAudioChain::getNumBarEntries() const
{
    return analysisSource->GetNumMarkers();
}

float QuentorAudioChain::computeJumpTarget (float positionSeconds, float clickedSeconds)
{
    return analysisSource->GetJumpTarget (positionSeconds, clickedSeconds);
}

juce::Array<float> QuentorAudioChain::getJumpTimes() const
{
    return analysisSource->GetJumpTimes();
}

juce::Array<int> QuentorAudioChain::getJumpTargets() const
{
    return analysisSource->GetJumpTargets();
}
