#pragma once
// The beat-tracker engine. A caller creates an engine by version (0: the plain
// CPulsor, 1: the windowed CPulsor3 that the application uses), feeds it the
// whole piece block by block with PreProcess, completes the pre-analysis,
// runs TrackBeats and copies the outcome into a CPulsorResultIf.
//
// Beat list 0 is the half-beat grid of the hypothesis tracker: consecutive
// entries lie about 30 x sampleRate / tempo samples apart, so a bar of four
// beats holds eight entries; CPulsor3 also has list 1, a constant-tempo grid
// of the same spacing. Error codes: vectorlib/vynfErrors.h. One thread at a time.

#include "beattracker/BeatMark.h"
#include "beattracker/PulsorBeat.h"

class CPulsorResultIf;

class CPulsor_If
{
public:
    // *pp = a new engine of the version (0 CPulsor, 1 CPulsor3; windowSeconds is
    // CPulsor3's analysis window). 0; kVynErrSampleRate when the version's
    // factory refuses the rate; kVynErrMemory for any other failure of the
    // factory (also no channels), *pp null; another version: 0 with *pp null.
    static int CreateInstance(CPulsor_If** pp, int sampleRate, int numChannels, int version,
                              float windowSeconds);
    // Destroys *pp and sets it to null; 0, or kVynErrInvalidArgument for a null engine.
    static int DestroyInstance(CPulsor_If** pp);

    // Back to the state right after creation; 0.
    virtual int Reset() = 0;
    // Takes one block: one pointer per channel, numFrames samples each.
    virtual int PreProcess(const float* const* channels, int numFrames) = 0;
    // Completes onset detection and the tempo and meter estimate; 0, or
    // kVynErrNotEnoughData with too few onsets.
    virtual int FinishPreAnalysis(bool computeTempo) = 0;
    // Whether a tempo estimate exists.
    virtual bool IsTempoAvailable() = 0;
    // Estimated tempo in BPM folded into the version's range; 0 when there is none.
    virtual float GetTempo() = 0;
    // Pointers to the engine's own pre-analysis results (valid until the next
    // call that changes the engine): onsets, the 63 hypothesis words (7
    // hypotheses), the tracker's exponent and, when those pointers are not
    // null, the downbeat position and bar length in samples.
    // kVynErrWrongState before the pre-analysis is complete.
    virtual int GetPreAnalysisData(const BeatMark** onsets, int* numOnsets, const float** hypotheses,
                                   int* numHypotheses, float* exponent, int* downbeatPosition,
                                   int* barLength) = 0;
    // Restores what GetPreAnalysisData handed out, in place of PreProcess and
    // FinishPreAnalysis.
    virtual int SetPreAnalysisData(const BeatMark* onsets, int numOnsets, const float* hypotheses,
                                   int numHypotheses, float exponent, int downbeatPosition,
                                   int barLength) = 0;
    // The stored tempo without folding.
    virtual float GetRawTempo() = 0;
    // Stores the tempo (BPM) and re-initialises the tracking hypotheses with it.
    virtual int SetTempo(float bpm) = 0;
    // Runs the hypothesis tracker over the onsets and fills the beat lists;
    // kVynErrWrongState before the pre-analysis or with 6 onsets or fewer.
    virtual int TrackBeats(float trackingParameter, int startPosition, bool restartAfterFirstPass,
                           bool tempoWeighting) = 0;
    // Number of beats in list `list`; 0 before the pre-analysis.
    virtual int GetNumBeats(int list) = 0;
    // Tempo (BPM) of the list from a histogram of its per-beat tempo values.
    virtual float GetAverageTempo(int list) = 0;
    // Meter estimate in list entries per bar; -1 before the pre-analysis.
    virtual int GetBeatsPerBar(int list) = 0;
    // Index, modulo beatsPerBar, of the entry that starts a bar (beatsPerBar 0:
    // GetBeatsPerBar supplies it); -1 before the pre-analysis.
    virtual int GetDownbeatOffset(int beatsPerBar, int list) = 0;
    // Copies beat `index` of the list into *out; 0, or kVynErrInvalidArgument
    // (out unchanged) for an index outside 0 ... GetNumBeats(list)-1 or a null out.
    virtual int GetBeat(PulsorBeat* out, int index, int list) = 0;
    // CPulsor3: favours meters whose beat count is a multiple of 4.
    virtual void SetPreferFourBeatMeter(bool prefer) = 0;
    // Replaces the contents of `result` with tempo, meter, downbeat offset and
    // every beat of the list (implementations call FillResult); 0, or
    // kVynErrInvalidArgument for a null result.
    virtual int GetResult(CPulsorResultIf* result, int list) = 0;

    // Engines are destroyed only through DestroyInstance.
    virtual ~CPulsor_If() = default;

protected:
    // GetResult of every engine version, in one place: resets the result,
    // then stores the downbeat offset, the average tempo and the meter (in this
    // order: asking for the offset lets CPulsor3 settle its meter first) and
    // the beats, each time = position / sampleRate in float. A list other than
    // 0 or 1 is read as list 0. 0; kVynErrInvalidArgument for a null result or
    // a sampleRate below 1; an error of GetBeat is returned with the result reset.
    int FillResult(CPulsorResultIf* result, int list, int sampleRate);
};
