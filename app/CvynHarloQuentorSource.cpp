/*
 * Feeds every block of a file to a bar analyser and a beat tracker, then on the first release
 * after a prepare runs a fixed table of post-analysis steps ending in the marker list and the jump
 * lists. prepareToPlay must come first: getNextAudioBlock does nothing until both analysers and
 * the channel pointer array exist. Failures gather as texts in errorMessage; running out of memory
 * destroys all four analysis objects, which turns later blocks and releases into no-ops. The size
 * of the bar analyser's pre-analysis data tells a release whether the post-analysis has already
 * run.
 */
#include "app/CvynHarloQuentorSource.h"

#include <cstdlib>
#include <new>

#include "app/FiniteAudioSource.h"
#include "app/JumpNavigation.h"
#include "vectorlib/vynfErrors.h"

namespace
{
    constexpr int kBeatTrackerVersion = 1;            // the windowed engine
    constexpr float kBeatTrackerWindowSeconds = 30.0f;
    constexpr int kBeatList = 0;                      // the tracker's half-beat grid
    constexpr int kBeatTimeField = 0;                 // seconds
    constexpr int kPositionStep = 2;                  // jump points lie on every second beat
    constexpr int kMinScratchFrames = 512;            // samples per channel of a cleaned block
}

CvynHarloQuentorSource::CvynHarloQuentorSource() = default;

CvynHarloQuentorSource::~CvynHarloQuentorSource()
{
    DestroyAnalysisObjects();
    // The pointer array came from calloc, so it goes back through free.
    std::free (channelPointers);
}

void CvynHarloQuentorSource::DestroyAnalysisObjects()
{
    // The pointers are nulled here as well, so the null tests elsewhere see the objects gone
    // without relying on DestroyInstance to clear them.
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
    // Texts accumulate, each closed by a period and a space, so several failures read as one
    // message.
    errorMessage << operation << "() failed with error code " << code << ". ";
}

void CvynHarloQuentorSource::setFirstFailure (const char* operation, int code)
{
    // Adds nothing once any text exists, a creation failure from prepare included, so a refusal
    // repeated on every block leaves a single text.
    if (errorMessage.isEmpty())
        appendFailure (operation, code);
}

//==============================================================================
void CvynHarloQuentorSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    // Objects from an earlier prepare go first, so each prepare starts a fresh analysis;
    // errorMessage is not cleared here and keeps earlier texts.
    DestroyAnalysisObjects();

    try
    {
        // Each creation has its own try, so a failing bar analyser does not skip the beat tracker
        // and both failures can be reported; blocks still need both objects.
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
        // Reassigned on every prepare, so it describes only the latest one.
        sampleRateRefused = code == kVynErrSampleRate;
        if (code != 0)
            appendFailure ("CPulsor_If::CreateInstance", code);
        // Applied whenever an object came back, even with a nonzero code.
        if (beatTracker != nullptr)
            beatTracker->SetPreferFourBeatMeter (true);
    }
    catch (const std::bad_alloc&)
    {
        appendFailure ("CPulsor_If::CreateInstance", kVynErrMemory);
        DestroyAnalysisObjects();
    }

    std::free (channelPointers);
    // At least one pointer entry, and a scratch of at least kMinScratchFrames: a block size of 256
    // gives 512 frames, 4096 gives 4096.
    channelPointers = (float**) std::calloc ((size_t) juce::jmax (numChannels, 1), sizeof (float*));
    finiteScratch.setSize (juce::jmax (numChannels, 1), juce::jmax (samplesPerBlockExpected, kMinScratchFrames));
}

void CvynHarloQuentorSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (barAnalyser == nullptr || beatTracker == nullptr || channelPointers == nullptr)
        return;

    // The block holds what a failed read left: nothing more is analysed, and
    // the release then has nothing to finish.
    if (readFailures != nullptr && readFailures->hasFailed())
    {
        DestroyAnalysisObjects();
        return;
    }

    // A buffer with fewer channels than announced would make the analysers
    // read past its channel array.
    if (bufferToFill.buffer == nullptr || bufferToFill.buffer->getNumChannels() < numChannels)
    {
        jassertfalse;
        return;
    }

    // A block holding a sample that is not a number goes over in pieces of the
    // scratch's length; any other block goes over whole, as it is.
    int done = 0;
    // Example with a 512-frame scratch: a 1024-sample block with a NaN at sample 10 goes over as
    // samples 0 to 511 cleaned, then 512 to 1023 found finite and handed over in place. With
    // numSamples 0 the body still runs once and hands over zero samples. The loop stops early once
    // an out-of-memory hand-over has destroyed the analysers.
    do
    {
        const int count = pointAtFiniteSamples (*bufferToFill.buffer, bufferToFill.startSample + done,
                                                bufferToFill.numSamples - done);
        handOver (count);
        done += count;
    }
    while (done < bufferToFill.numSamples && barAnalyser != nullptr && beatTracker != nullptr);
}

int CvynHarloQuentorSource::pointAtFiniteSamples (juce::AudioBuffer<float>& buffer, int start, int available)
{
    // Stops at the first channel holding a non-finite sample; every channel is then copied and
    // cleaned, finite ones too.
    bool finite = true;
    for (int c = 0; c < numChannels && finite; ++c)
        finite = FiniteAudioSource::allFinite (buffer.getReadPointer (c, start), available);

    if (finite)
    {
        // The analysers read the block in place; write pointers are taken because the array holds
        // float*.
        for (int c = 0; c < numChannels; ++c)
            channelPointers[c] = buffer.getWritePointer (c, start);
        return available;
    }

    // A cleaned piece never exceeds the scratch length, which is why the caller loops.
    const int count = juce::jmin (available, finiteScratch.getNumSamples());
    for (int c = 0; c < numChannels; ++c)
    {
        FiniteAudioSource::copyFinite (finiteScratch.getWritePointer (c), buffer.getReadPointer (c, start), count);
        channelPointers[c] = finiteScratch.getWritePointer (c);
    }
    return count;
}

void CvynHarloQuentorSource::handOver (int numSamples)
{
    // failedStep and memoryCode move on before the second call, so an out-of-memory exception is
    // blamed on the call that threw, with that interface's code.
    const char* failedStep = "QuentorIf::PreProcess";
    int memoryCode = kQuentorErrMemory;
    try
    {
        int code = barAnalyser->PreProcess (channelPointers, numSamples);
        // A refusal by the bar analyser does not keep the block from the beat tracker.
        if (code != 0)
            setFirstFailure ("QuentorIf::PreProcess", code);

        failedStep = "CPulsor_If::PreProcess";
        memoryCode = kVynErrMemory;
        code = beatTracker->PreProcess (channelPointers, numSamples);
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
    // Never prepared, failed at creation or destroyed after a failure: there is nothing to
    // post-analyse.
    if (barAnalyser == nullptr || beatTracker == nullptr)
        return;

    // The analysis has run already: this is the release at the chain's end.
    if (barAnalyser->GetPreAnalysisDataSize() != 0)
    {
        // So the second release after a prepare only destroys, and any further release returns at
        // the first test.
        DestroyAnalysisObjects();
        return;
    }

    postAnalysis();
}

//==============================================================================
// The post-analysis is a list of steps, each named by the interface call it
// makes. A step reports its own failures; running out of memory inside a
// step is that step's failure with its interface's memory code, after which
// the analysis objects are gone.
struct CvynHarloQuentorSource::PostAnalysisStep
{
    // The name opens the failure text of this step.
    const char* name;
    // Reported when the step throws std::bad_alloc.
    int memoryCode;
    bool (CvynHarloQuentorSource::*run) (const PostAnalysisStep&);   // false ends the post-analysis
};

void CvynHarloQuentorSource::postAnalysis()
{
    // Order matters: the beat result must exist before TrackBeats and GetResult fill it, and
    // Process reads it before the bar result is created and filled.
    static const PostAnalysisStep steps[] = {
        { "QuentorIf::FinishPreAnalysis",    kQuentorErrMemory, &CvynHarloQuentorSource::finishBarPreAnalysis },
        { "CPulsor_If::FinishPreAnalysis",   kVynErrMemory,     &CvynHarloQuentorSource::finishBeatPreAnalysis },
        { "CPulsorResultIf::CreateInstance", kVynErrMemory,     &CvynHarloQuentorSource::createBeatResult },
        { "CPulsor_If::TrackBeats",          kVynErrMemory,     &CvynHarloQuentorSource::trackBeats },
        { "CPulsor_If::GetResult",           kVynErrMemory,     &CvynHarloQuentorSource::takeBeatResult },
        { "QuentorIf::Process",              kQuentorErrMemory, &CvynHarloQuentorSource::analyseStructure },
        { "QuentorResultIf::CreateInstance", kQuentorErrMemory, &CvynHarloQuentorSource::createBarResult },
        { "QuentorIf::GetResult",            kQuentorErrMemory, &CvynHarloQuentorSource::takeBarResult },
    };

    for (const auto& step : steps)
    {
        try
        {
            // A step returning false has already reported its failure or chosen to end silently,
            // so the loop only stops.
            if (! (this->*step.run) (step))
                return;
        }
        catch (const std::bad_alloc&)
        {
            failAndDestroy (step, step.memoryCode);
            return;
        }
    }
}

void CvynHarloQuentorSource::failAndDestroy (const PostAnalysisStep& step, int code)
{
    appendFailure (step.name, code);
    DestroyAnalysisObjects();
}

bool CvynHarloQuentorSource::finishBarPreAnalysis (const PostAnalysisStep& step)
{
    return finishedOrFailed (step, barAnalyser->FinishPreAnalysis());
}

bool CvynHarloQuentorSource::finishBeatPreAnalysis (const PostAnalysisStep& step)
{
    return finishedOrFailed (step, beatTracker->FinishPreAnalysis (true));
}

bool CvynHarloQuentorSource::finishedOrFailed (const PostAnalysisStep& step, int code)
{
    // Too few onsets end the analysis without a text: the file stays playable.
    if (code == kVynErrNotEnoughData)
        return false;
    // Any other refusal is reported, and the analysis goes on.
    if (code != 0)
        appendFailure (step.name, code);
    return true;
}

bool CvynHarloQuentorSource::createBeatResult (const PostAnalysisStep& step)
{
    // A release without a new prepare (the bar analyser refused its
    // completion, so the size test of the release let it through) finds the
    // previous results: they go before new ones are made.
    if (beatResult != nullptr)
        CPulsorResultIf::DestroyInstance (&beatResult);
    if (barResult != nullptr)
        QuentorResultIf::DestroyInstance (&barResult);

    // A true return with a null object counts as a failure too, reported with the step's memory
    // code.
    if (! CPulsorResultIf::CreateInstance (&beatResult) || beatResult == nullptr)
    {
        failAndDestroy (step, step.memoryCode);
        return false;
    }
    return true;
}

bool CvynHarloQuentorSource::trackBeats (const PostAnalysisStep&)
{
    // Its return value is not checked; this step always lets the post-analysis go on.
    beatTracker->TrackBeats (0.0f, 0, false, false);
    return true;
}

bool CvynHarloQuentorSource::takeBeatResult (const PostAnalysisStep&)
{
    beatTracker->GetResult (beatResult, kBeatList);
    return true;
}

bool CvynHarloQuentorSource::analyseStructure (const PostAnalysisStep& step)
{
    // Unlike a refused completion, a refused structure analysis ends the post-analysis and drops
    // the analysers, so GetJumpTarget then answers 0.
    const int code = barAnalyser->Process (beatResult);
    if (code != 0)
    {
        failAndDestroy (step, code);
        return false;
    }
    return true;
}

bool CvynHarloQuentorSource::createBarResult (const PostAnalysisStep& step)
{
    if (! QuentorResultIf::CreateInstance (&barResult) || barResult == nullptr)
    {
        failAndDestroy (step, step.memoryCode);
        return false;
    }
    return true;
}

bool CvynHarloQuentorSource::takeBarResult (const PostAnalysisStep&)
{
    barAnalyser->GetResult (barResult);

    // markers and both jump lists are appended to and never cleared, here or in prepare, so
    // another post-analysis adds to earlier entries.
    numMarkers = barResult->GetNumEntries();
    markers.ensureStorageAllocated (markers.size() + numMarkers);
    for (int i = 0; i < numMarkers; ++i)
    {
        scratchEntry = barResult->GetEntry (i);
        markers.add (scratchEntry);
    }

    numBeats = beatResult->GetNumBeats();
    // Used only to reserve storage: 7 beats reserve 3 positions.
    numJumpPositions = numBeats / 2;
    jumpTimes.ensureStorageAllocated (jumpTimes.size() + numJumpPositions);
    jumpTargets.ensureStorageAllocated (jumpTargets.size() + numJumpPositions);

    auto* beats = beatResult;
    auto* analyser = barAnalyser;
    BuildJumpLists (numBeats, analyser->GetPhase(),
                    [beats] (int beat) { return beats->GetBeat (beat, kBeatTimeField); },
                    [analyser] (float seconds) { return analyser->GetJumpTargetIndex (seconds); },
                    TargetMapping::ontoJumpList, jumpTimes, jumpTargets);
    return true;
}

void CvynHarloQuentorSource::BuildJumpLists (int numBeats, int phase,
                                             const std::function<float (int)>& beatTime,
                                             const std::function<float (float)>& targetIndexAt,
                                             TargetMapping mapping,
                                             juce::Array<float>& times, juce::Array<int>& targets)
{
    // A negative phase counts as 0. Example: phase 5 and 9 beats give first 1,
    // pointsBeforeFirstPosition 2 and numPoints 4, so the points are beats 1, 3, 5 and 7.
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
            // The raw index is stored with no shift, -1 included.
            targets.add ((int) targetIndexAt (t));
            continue;
        }

        // The query time comes from JumpNavigation::clickQueryTime instead of t itself.
        const int target = (int) targetIndexAt ((float) JumpNavigation::clickQueryTime (t));
        // In the example above, an analyser index of 0 becomes 2, and -1 stays -1.
        targets.add (target < 0 ? -1 : target + pointsBeforeFirstPosition);
    }
}

int CvynHarloQuentorSource::GetNumMarkers() const
{
    // Asks the live bar result, not markers, so this drops to 0 once the objects are destroyed
    // while markers keep their entries.
    return barResult != nullptr ? barResult->GetNumEntries() : 0;
}

float CvynHarloQuentorSource::GetJumpTarget (float fromSeconds, float towardsSeconds)
{
    return barAnalyser != nullptr ? barAnalyser->GetJumpTarget (fromSeconds, towardsSeconds) : 0.0f;
}
