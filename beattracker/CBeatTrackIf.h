#pragma once
// The multi-hypothesis beat tracker as the engines see it: it reads the onset
// list, settles seven metrical hypotheses in a pre-analysis pass, and writes
// the half-beat grid into a beat list with a backward and a forward pass.
// The tracker reads but never owns either list. One thread at a time.
// Create it with CBeatTrack::CreateInstance, destroy it with DeleteInstance.

class CBeatTrackIf
{
public:
    virtual ~CBeatTrackIf() = default;

    // Restarts from stored hypothesis data (63 words, see BeatHypothesis.h)
    // with an explicit tracking parameter (raised to 0.01 when smaller). tempo
    // (BPM) 0 keeps the stored periods; startPosition 0 picks a start onset
    // automatically, a position inside the piece starts there, any other snaps
    // to the nearest onset after it. 0, or kVynErrInvalidArgument for null hypotheses.
    virtual int Init(float tempo, float trackingParameter, const float* hypotheses, float exponent,
                     int startPosition) = 0;
    // As Init, with the tracking parameter and the scores derived from the
    // onset intervals; snapToOnset != 0 moves a start inside the piece to the
    // nearest onset. 0, or kVynErrInvalidArgument for null hypotheses.
    virtual int InitAuto(float tempo, const float* hypotheses, float exponent, int startPosition,
                         int snapToOnset) = 0;
    // *out = the 63 hypothesis words (owned by the tracker, valid until its next
    // call), *exponentOut = the match exponent; returns 7, or
    // kVynErrInvalidArgument when either pointer is null.
    virtual int GetHypotheses(const float** out, float* exponentOut) = 0;
    // From the current phase to the last onset, appending beats; 0.
    virtual int TrackForward() = 0;
    // From the current phase back to the start of the piece, inserting beats at
    // the front, then re-phases for a following forward pass; 0.
    virtual int TrackBackward() = 0;
    // First call (with at least 6 onsets): seeds the hypotheses. Later calls:
    // the pre-analysis pass to the last onset, writing provisional beats. 0, or
    // -1 when the pass has nothing left to do.
    virtual int PreAnalyse() = 0;
    // The phase 0 ... beatsPerBar-1 of the beat list with the largest sum of
    // confidence x strength (the earlier on ties, 0 when no sum is positive).
    virtual int GetDownbeatPhase(int beatsPerBar) = 0;
    // Weight of the onset strength in the match function, 0 ... 1.
    virtual void SetValueWeight(float weight) = 0;
    // Non-zero: slower tempi react faster (tempo-dependent score memory and smoothing).
    virtual void SetTempoWeighting(int on) = 0;
};
