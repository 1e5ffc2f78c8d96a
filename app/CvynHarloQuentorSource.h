#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

#include "baranalyser/QuentorIf.h"
#include "baranalyser/QuentorResultIf.h"
#include "beattracker/CPulsorResultIf.h"
#include "beattracker/CPulsor_If.h"
#include "controllable/audio/ReadFailureRecord.h"

/*
    The analysis bridge: the one stage of the analysis chain. Preparing it
    creates the bar analyser and the beat tracker; every block is handed to
    both pre-analyses (a sample that is not a finite number as 0, the block
    itself unchanged); the first release runs the whole
    post-analysis (beat tracking, structure analysis, the bar result and the
    jump lists). Afterwards the analysers stay alive to answer jump queries.

    Failures never stop the program: every failing creation, pre-analysis
    completion and structure analysis appends a text such as
    "QuentorIf::Process() failed with error code 5. ", a failing block
    hand-over leaves its text only when no text exists yet, and running out of
    memory inside an analyser is reported like a failure with the
    interface's memory code, after which the analysis objects are gone and
    later blocks and the post-analysis do nothing. Too few onsets (5000001)
    end the post-analysis without a text: the file stays playable without
    zones or jump points.

    A block that comes after a failed read of the file (the file's failure
    record says so) is not audio: the analysis is dropped there, with its
    analysers, so that nothing (no result, no jump query) is ever made of a
    file that was not read whole. The chain reports the failed read.

    Threads: prepare, blocks and the first release on the analysis thread;
    the accessors and GetJumpTarget on the message thread once the analysis
    thread has ended. No lock is taken.
*/
class CvynHarloQuentorSource : public juce::AudioSource
{
public:
    CvynHarloQuentorSource();
    ~CvynHarloQuentorSource() override;

    //==============================================================================
    // Creates both analysers for the rate (hertz) and numChannels; the block
    // size is not used.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    // The post-analysis the first time after a prepare; destroys the analysis
    // objects the second time.
    void releaseResources() override;
    // Hands numChannels channels of the block to both analysers, every sample
    // that is not finite (NaN, infinity) as 0; the audio is left unchanged.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    //==============================================================================
    // Destroys both analysers and both results.
    void DestroyAnalysisObjects();

    // The failure record of the file whose blocks come in (may be null); set
    // before the analysis.
    void SetReadFailures (std::shared_ptr<const vynControllableAudio::ReadFailureRecord> failures)
    {
        readFailures = std::move (failures);
    }

    // Channels handed to the analysers; takes effect at the next prepare.
    void SetNumChannels (int n)                                 { numChannels = n; }
    int GetNumChannels() const                                  { return numChannels; }

    // Every failure text of the analysis, one after the other; empty without failure.
    juce::String GetErrorMessage() const                        { return errorMessage; }
    // Whether the beat tracker refused the sample rate of the last prepare:
    // the failure the user must read as "this file's rate", not as a code.
    bool IsSampleRateRefused() const                            { return sampleRateRefused; }
    // The bar result: per segment its start time (seconds) and label 1 ... n.
    const juce::Array<QuentorResultEntry>& GetMarkers() const   { return markers; }
    // Entries of the bar result; 0 without one.
    int GetNumMarkers() const;
    // The jump points (seconds, ascending): every second beat.
    juce::Array<float> GetJumpTimes() const                     { return jumpTimes; }
    // Per jump point, the index into the jump times of its target; -1 for none.
    juce::Array<int> GetJumpTargets() const                     { return jumpTargets; }
    // Seconds of the place inside the segment after towardsSeconds most like
    // the place after fromSeconds; 0 without a bar analyser.
    float GetJumpTarget (float fromSeconds, float towardsSeconds);

    // The analysers themselves, for inspection; null when missing.
    QuentorIf* GetBarAnalyser() const                           { return barAnalyser; }
    CPulsorResultIf* GetBeatResult() const                      { return beatResult; }

    //==============================================================================
    // How a target index from the bar analyser becomes an index into the jump
    // times. The analyser numbers its positions from the bar phase p and
    // answers for the first position strictly after a time, while the jump
    // list starts at beat p mod 2. ontoJumpList asks just before each jump
    // time, so that the answer is that point's own target, and shifts it by
    // p / 2 so that it names the jump-list entry of the target position;
    // asAnalyserGives stores the analyser's answer for the jump time as it is.
    enum class TargetMapping { ontoJumpList, asAnalyserGives };

    // Builds the jump lists from numBeats beat times and bar phase p: the
    // points are beats p mod 2, p mod 2 + 2, ... (numBeats / 2 of them);
    // targetIndexAt(t) is the analyser's target index for time t (-1 for
    // none, which stays -1). Both lists are appended to.
    static void BuildJumpLists (int numBeats, int phase,
                                const std::function<float (int beat)>& beatTime,
                                const std::function<float (float seconds)>& targetIndexAt,
                                TargetMapping mapping,
                                juce::Array<float>& times, juce::Array<int>& targets);

private:
    void appendFailure (const char* operation, int code);
    void setFirstFailure (const char* operation, int code);
    struct PostAnalysisStep;

    // The post-analysis, step by step; each returns false to end it.
    void postAnalysis();
    bool finishBarPreAnalysis (const PostAnalysisStep&);
    bool finishBeatPreAnalysis (const PostAnalysisStep&);
    bool createBeatResult (const PostAnalysisStep&);
    bool trackBeats (const PostAnalysisStep&);
    bool takeBeatResult (const PostAnalysisStep&);
    bool analyseStructure (const PostAnalysisStep&);
    bool createBarResult (const PostAnalysisStep&);
    bool takeBarResult (const PostAnalysisStep&);
    // A completion's code: too few onsets end the post-analysis silently,
    // another failure is reported and the post-analysis goes on.
    bool finishedOrFailed (const PostAnalysisStep&, int code);
    // Reports the step's failure and destroys the analysis objects.
    void failAndDestroy (const PostAnalysisStep&, int code);
    // Points the channel pointers at up to `available` samples of the buffer
    // from `start`: at the buffer itself when all are finite, else at a copy
    // in the scratch with every other sample as 0. Returns how many.
    int pointAtFiniteSamples (juce::AudioBuffer<float>& buffer, int start, int available);
    // Hands numSamples samples at the channel pointers to both pre-analyses.
    void handOver (int numSamples);

    std::shared_ptr<const vynControllableAudio::ReadFailureRecord> readFailures;
    int numChannels = 2;
    float sampleRate = 0.0f;
    float** channelPointers = nullptr;   // calloc'd, numChannels entries
    juce::AudioBuffer<float> finiteScratch;   // sized at prepare: a block cleaned of non-finite samples
    juce::String errorMessage;
    bool sampleRateRefused = false;
    QuentorIf* barAnalyser = nullptr;
    CPulsor_If* beatTracker = nullptr;
    QuentorResultIf* barResult = nullptr;
    CPulsorResultIf* beatResult = nullptr;
    QuentorResultEntry scratchEntry {};
    int numBeats = 0;
    int numMarkers = 0;
    int numJumpPositions = 0;
    juce::Array<QuentorResultEntry> markers;
    juce::Array<float> jumpTimes;
    juce::Array<int> jumpTargets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CvynHarloQuentorSource)
};
