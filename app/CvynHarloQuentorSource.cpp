#include "app/CvynHarloQuentorSource.h"

#include <cstdlib>
#include <new>

#include "app/JumpNavigation.h"
#include "vectorlib/vynfErrors.h"

namespace
{
    constexpr int kBeatTrackerVersion = 1;            // the windowed engine
    constexpr float kBeatTrackerWindowSeconds = 30.0f;
    constexpr int kBeatList = 0;                      // the tracker's half-beat grid
    constexpr int kBeatTimeField = 0;                 // seconds
    constexpr int kPositionStep = 2;                  // jump points lie on every second beat
}

CvynHarloQuentorSource::CvynHarloQuentorSource() = default;

CvynHarloQuentorSource::~CvynHarloQuentorSource()
{
    DestroyAnalysisObjects();
    std::free (channelPointers);
}

void CvynHarloQuentorSource::DestroyAnalysisObjects()
{
    if (barAnalyser != nullptr)  QuentorIf::DestroyInstance (&barAnalyser);
    if (beatTracker != nullptr)  CPulsor_If::DestroyInstance (&beatTracker);
    if (barResult != nullptr)    QuentorResultIf::DestroyInstance (&barResult);
    if (beatResult != nullptr)   CPulsorResultIf::DestroyInstance (&beatResult);
    barAnalyser = nullptr;
    beatTracker = nullptr;
    barResult = nullptr;
    beatResult = nullptr;
}

void CvynHarloQuentorSource::appendFailure (const char* operation, int code)
{
    errorMessage << operation << "() failed with error code " << code << ". ";
}

void CvynHarloQuentorSource::setFirstFailure (const char* operation, int code)
{
    if (errorMessage.isEmpty())
        appendFailure (operation, code);
}

//==============================================================================
void CvynHarloQuentorSource::prepareToPlay (int, double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    DestroyAnalysisObjects();

    try
    {
        const int code = QuentorIf::CreateInstance (&barAnalyser, sampleRate, numChannels);
        if (code != 0)
            appendFailure ("QuentorIf::CreateInstance", code);
    }
    catch (const std::bad_alloc&)
    {
        appendFailure ("QuentorIf::CreateInstance", kQuentorErrMemory);
        DestroyAnalysisObjects();
    }

    try
    {
        const int code = CPulsor_If::CreateInstance (&beatTracker, (int) sampleRate, numChannels,
                                                     kBeatTrackerVersion, kBeatTrackerWindowSeconds);
        if (code != 0)
            appendFailure ("CPulsor_If::CreateInstance", code);
        if (beatTracker != nullptr)
            beatTracker->SetPreferFourBeatMeter (true);
    }
    catch (const std::bad_alloc&)
    {
        appendFailure ("CPulsor_If::CreateInstance", kVynErrMemory);
        DestroyAnalysisObjects();
    }

    std::free (channelPointers);
    channelPointers = (float**) std::calloc ((size_t) juce::jmax (numChannels, 1), sizeof (float*));
}

void CvynHarloQuentorSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (barAnalyser == nullptr || beatTracker == nullptr || channelPointers == nullptr)
        return;

    // A buffer with fewer channels than announced would make the analysers
    // read past its channel array.
    if (bufferToFill.buffer == nullptr || bufferToFill.buffer->getNumChannels() < numChannels)
    {
        jassertfalse;
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        channelPointers[c] = bufferToFill.buffer->getWritePointer (c, bufferToFill.startSample);

    const char* failedStep = "QuentorIf::PreProcess";
    int memoryCode = kQuentorErrMemory;
    try
    {
        int code = barAnalyser->PreProcess (channelPointers, bufferToFill.numSamples);
        if (code != 0)
            setFirstFailure ("QuentorIf::PreProcess", code);

        failedStep = "CPulsor_If::PreProcess";
        memoryCode = kVynErrMemory;
        code = beatTracker->PreProcess (channelPointers, bufferToFill.numSamples);
        if (code != 0)
            setFirstFailure ("CPulsor_If::PreProcess", code);
    }
    catch (const std::bad_alloc&)
    {
        setFirstFailure (failedStep, memoryCode);
        DestroyAnalysisObjects();
    }
}

void CvynHarloQuentorSource::releaseResources()
{
    if (barAnalyser == nullptr || beatTracker == nullptr)
        return;

    // The analysis has run already: this is the release at the chain's end.
    if (barAnalyser->GetPreAnalysisDataSize() != 0)
    {
        DestroyAnalysisObjects();
        return;
    }

    postAnalysis();
}

void CvynHarloQuentorSource::postAnalysis()
{
    // Names the step under way, so that running out of memory is reported
    // like a failure of that step, with its interface's memory code.
    const char* step = "QuentorIf::FinishPreAnalysis";
    int memoryCode = kQuentorErrMemory;
    const auto at = [&step, &memoryCode] (const char* name, int code)
    {
        step = name;
        memoryCode = code;
    };

    try
    {
        int code = barAnalyser->FinishPreAnalysis();
        if (code == kVynErrNotEnoughData)
            return;
        if (code != 0)
            appendFailure ("QuentorIf::FinishPreAnalysis", code);

        at ("CPulsor_If::FinishPreAnalysis", kVynErrMemory);
        code = beatTracker->FinishPreAnalysis (true);
        if (code == kVynErrNotEnoughData)
            return;
        if (code != 0)
            appendFailure ("CPulsor_If::FinishPreAnalysis", code);

        // A release without a new prepare (the bar analyser refused its
        // completion, so the size test above let it through) finds the
        // previous results: they go before new ones are made.
        if (beatResult != nullptr)
            CPulsorResultIf::DestroyInstance (&beatResult);
        if (barResult != nullptr)
            QuentorResultIf::DestroyInstance (&barResult);

        at ("CPulsorResultIf::CreateInstance", kVynErrMemory);
        if (! CPulsorResultIf::CreateInstance (&beatResult) || beatResult == nullptr)
        {
            appendFailure (step, memoryCode);
            DestroyAnalysisObjects();
            return;
        }

        at ("CPulsor_If::TrackBeats", kVynErrMemory);
        beatTracker->TrackBeats (0.0f, 0, false, false);
        at ("CPulsor_If::GetResult", kVynErrMemory);
        beatTracker->GetResult (beatResult, kBeatList);

        at ("QuentorIf::Process", kQuentorErrMemory);
        code = barAnalyser->Process (beatResult);
        if (code != 0)
        {
            appendFailure ("QuentorIf::Process", code);
            DestroyAnalysisObjects();
            return;
        }

        at ("QuentorResultIf::CreateInstance", kQuentorErrMemory);
        if (! QuentorResultIf::CreateInstance (&barResult) || barResult == nullptr)
        {
            appendFailure (step, memoryCode);
            DestroyAnalysisObjects();
            return;
        }
        at ("QuentorIf::GetResult", kQuentorErrMemory);
        barAnalyser->GetResult (barResult);

        numMarkers = barResult->GetNumEntries();
        markers.ensureStorageAllocated (markers.size() + numMarkers);
        for (int i = 0; i < numMarkers; ++i)
        {
            scratchEntry = barResult->GetEntry (i);
            markers.add (scratchEntry);
        }

        numBeats = beatResult->GetNumBeats();
        numJumpPositions = numBeats / 2;
        jumpTimes.ensureStorageAllocated (jumpTimes.size() + numJumpPositions);
        jumpTargets.ensureStorageAllocated (jumpTargets.size() + numJumpPositions);

        auto* beats = beatResult;
        auto* analyser = barAnalyser;
        BuildJumpLists (numBeats, analyser->GetPhase(),
                        [beats] (int beat) { return beats->GetBeat (beat, kBeatTimeField); },
                        [analyser] (float seconds) { return analyser->GetJumpTargetIndex (seconds); },
                        TargetMapping::ontoJumpList, jumpTimes, jumpTargets);
    }
    catch (const std::bad_alloc&)
    {
        appendFailure (step, memoryCode);
        DestroyAnalysisObjects();
    }
}

void CvynHarloQuentorSource::BuildJumpLists (int numBeats, int phase,
                                             const std::function<float (int)>& beatTime,
                                             const std::function<float (float)>& targetIndexAt,
                                             TargetMapping mapping,
                                             juce::Array<float>& times, juce::Array<int>& targets)
{
    const int safePhase = juce::jmax (phase, 0);
    const int first = safePhase % kPositionStep;
    const int pointsBeforeFirstPosition = safePhase / kPositionStep;
    const int numPoints = juce::jmax (numBeats, 0) / kPositionStep;

    for (int i = 0; i < numPoints; ++i)
    {
        const float t = beatTime (first + kPositionStep * i);
        times.add (t);

        if (mapping == TargetMapping::asAnalyserGives)
        {
            targets.add ((int) targetIndexAt (t));
            continue;
        }

        const int target = (int) targetIndexAt ((float) JumpNavigation::clickQueryTime (t));
        targets.add (target < 0 ? -1 : target + pointsBeforeFirstPosition);
    }
}

int CvynHarloQuentorSource::GetNumMarkers() const
{
    return barResult != nullptr ? barResult->GetNumEntries() : 0;
}

float CvynHarloQuentorSource::GetJumpTarget (float fromSeconds, float towardsSeconds)
{
    return barAnalyser != nullptr ? barAnalyser->GetJumpTarget (fromSeconds, towardsSeconds) : 0.0f;
}
