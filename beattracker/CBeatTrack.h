#pragma once
// Multi-hypothesis beat tracking. Seven hypotheses share one phase and one
// base period P (half a beat: P = 30 x sampleRate / tempo) and look at the
// multiples 4, 2, 1, 0.5, 6, 3 and 1.5 of it. Every step places one beat at
// the phase of the factor-1 hypothesis; the best-scoring hypothesis then moves
// the phase on by one base period and corrects the period by a damped share of
// its deviation, or re-anchors all hypotheses when the deviation is too large.
// The beats written are the half-beat grid; their tempo values are BPM of the
// full beat.
//
// Precision: every field is a float; intermediate arithmetic is done in double
// and stored back as float. The formulas rely on IEEE infinities (a score of
// exactly 1 makes the exponent saturate at 50), so never build with fast-math.

#include <vector>

#include "beattracker/BeatHypothesis.h"
#include "beattracker/CBeatTrackIf.h"

class CBeatMarksIf;
class COnsetMarks;

class CBeatTrack : public CBeatTrackIf
{
public:
    // *pp = a tracker that reads `onsets` and writes into `beats` (neither
    // owned); tempo in BPM (0: seed the period from the onset intervals),
    // sampleRate in hertz. 0; kVynErrInvalidArgument for a null pointer or a
    // negative or non-finite tempo; kVynErrSampleRate below 11025 Hz.
    static int CreateInstance(CBeatTrackIf** pp, COnsetMarks* onsets, CBeatMarksIf* beats, float tempo,
                              int sampleRate);

    CBeatTrack(COnsetMarks* onsets, CBeatMarksIf* beats, float tempo, int sampleRate);
    ~CBeatTrack() override = default;
    CBeatTrack(const CBeatTrack&) = delete;
    CBeatTrack& operator=(const CBeatTrack&) = delete;

    int Init(float tempo, float trackingParameter, const float* hypotheses, float exponent,
             int startPosition) override;
    int InitAuto(float tempo, const float* hypotheses, float exponent, int startPosition,
                 int snapToOnset) override;
    int GetHypotheses(const float** out, float* exponentOut) override;
    int TrackForward() override;
    int TrackBackward() override;
    int PreAnalyse() override;
    int GetDownbeatPhase(int beatsPerBar) override;
    void SetValueWeight(float weight) override;
    void SetTempoWeighting(int on) override;

    // The tempo in BPM found around each stretch of the piece: tempi[k] for
    // the samples from k x windowStep on (the last one to the end), 0 where
    // none was found. Kept until the next call; none at construction. The
    // tracking passes of a long piece (see InitAuto) follow it: whenever the
    // phase enters another stretch whose tempo the unit's tempo value misses
    // by more than 2 %, every hypothesis is re-anchored at that tempo, so
    // that each song of a mix is tracked at its own tempo.
    void SetWindowTempi(const float* tempi, int count, int windowStep);

    // ---- read-only views for diagnostics and tests ------------------------
    const BeatHypothesis& GetHypothesis(int k) const { return hypotheses[k]; }
    float GetExponent() const { return exponent; }
    float GetTrackingParameter() const { return trackingParameter; }
    int GetUnitIndex() const { return unitIndex; }
    int GetLongestIndex() const { return longestIndex; }
    bool IsSeeded() const { return seeded != 0; }
    // The memory weight w of a step for the unit's current tempo value.
    float GetScoreWeight() const;
    // The tempo smoothing lambda of a step for hypothesis k.
    float GetTempoSmoothing(int k) const;
    // The beat strength the tracking passes store with a beat at the current phase.
    float GetBeatStrength() const;

private:
    enum class Pass
    {
        PreAnalysis,
        Forward,
        Backward
    };

    int OnsetCount() const;
    int OnsetPosition(int i) const;
    float OnsetValue(int i) const;
    float Regularity(int m) const;
    int AutomaticStart() const;
    void Seed();
    void LoadHypotheses(float tempo, const float* words, float exponent);
    void SetPhase(float start);
    void UpdateHypotheses(Pass pass);
    void CorrectStep(Pass pass);
    bool PeriodUsable() const;
    int MaxBeatsPerPass() const;
    bool PlaceBackwardBeats();
    // Notes whether the onsets ascend, which lets the nearest-onset search bisect.
    void CheckOnsetOrder();
    // FindNearest of the onset list, by bisection when the onsets ascend.
    int NearestOnset(int from, int target) const;
    float Confidence() const;
    double FloorToStep(double x) const;
    // Sets every hypothesis's last beat to anchor, its period to its factor
    // times the unit period `period` (samples) with the tempo that goes with
    // it, and its next beat one period on in `direction` (+1 or -1).
    void Reanchor(double anchor, double period, double direction);
    // Whether the piece's last onset lies beyond kLongPieceSeconds.
    bool LongPiece() const;
    // At the start of a tracking pass: whether it follows the stretches'
    // tempi (a long piece with stretches), from no stretch yet.
    void StartFollowingWindows();
    // Re-anchors at the tempo of the stretch the phase has entered, if needed.
    void FollowWindowTempo(Pass pass);

    BeatHypothesis hypotheses[kNumBeatHypotheses] = {};
    float exponent = 1.0f;
    COnsetMarks* onsetMarks;
    CBeatMarksIf* beatMarks;
    int seeded = 0;
    int tempoWeighting = 1;
    int unitIndex = 0;
    int longestIndex = 0;
    int unitOnset = 0;
    float sampleRate;
    float initialTempo;
    float trackingParameter = 0.1f;
    float valueWeight = 0.0f;
    int stepsPerSample;           // 1 from 44.1 kHz up, 2 at 22,050 Hz, 4 at 11,025 Hz
    bool onsetsAscending = false; // as found at the start of the last pass or initialisation

    // Pass-level state of the step correction: the best hypothesis of the
    // last update and its deviation, carried across the steps of one pass.
    int bestK = 0;
    float bestDev = 0.0f;
    float bestAbsDev = 0.0f;

    float exported[kBeatHypothesisDataWords] = {}; // the words GetHypotheses hands out

    std::vector<float> windowTempi; // see SetWindowTempi
    int windowStep = 0;
    bool followsWindows = false;    // whether the current pass follows windowTempi
    int followedWindow = -1;        // the stretch of the phase at the last step of a pass
};
