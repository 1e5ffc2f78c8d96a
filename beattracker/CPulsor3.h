#pragma once
// The windowed beat tracker, version 1 of CPulsor_If and the engine the
// application uses (30-second windows, four-beat preference on). While the
// piece streams in it runs the onset tracker over every block and keeps the
// channel sum in a buffer two windows long; whenever more than one and a half
// windows are buffered, one window goes to the downbeat and meter estimator,
// and the best candidate of the whole piece gives tempo, downbeat and bar
// length. After the pre-analysis the hypothesis tracker, seeded with that
// tempo, places the half-beats of beat list 0; a constant-tempo grid of the
// same spacing fitted to them is beat list 1.
//
// One thread at a time (the application's analysis thread). Objects come
// from the ordinary allocator; allocation failures after creation leave as
// std::bad_alloc.

#include <vector>

#include "beattracker/BeatGridRefinement.h"
#include "beattracker/CDownbeat.h"
#include "beattracker/CPulsorBase.h"

class COnsetTracking;

class CPulsor3 : public CPulsorBase
{
public:
    // Largest piece of a window handed to the downbeat estimator at once, samples.
    static constexpr int kDownbeatChunk = 1024;

    // The best downbeat candidate of the piece so far.
    struct BestCandidate
    {
        int barLength = 0;    // samples; 0 = none
        float score = 0.0f;   // as multiplied by the four-beat preference
        int downbeat = 0;     // sample index
        float confidence = 0.0f;
        int beatsPerBar = 8;
    };

    // One analysed window, for diagnostics.
    struct WindowRecord
    {
        long long inputEnd = 0; // samples handed to PreProcess when the window was analysed
        int start = 0;          // first sample of the window
        int length = 0;         // samples analysed
        int buffered = 0;       // samples buffered from `start` on at that moment (at least `length`)
        float firstSample = 0.0f; // the channel sum at sample `start`
        float lastSample = 0.0f;  // the channel sum at sample `start + length - 1`
        int code = 0;           // 0, or the estimator's code that made the window contribute nothing
        DownbeatResult result{};
        float gridStep = 0.0f;  // the estimator's grid step, samples
    };

    // *pp = a new engine analysing windows of windowSeconds; external: an onset
    // tracker to use instead of an own one (not owned; null in this system).
    // 0; kVynErrSampleRate for a rate the onset tracker does not take
    // (COnsetTracking::kMinSampleRate ... kMaxSampleRate), refused before
    // anything is allocated; kVynErrChannels for more than kVynMaxChannels;
    // otherwise kVynErrMemory for any failure: fewer than one channel, a
    // window that is not positive or too short to step, or a buffer beyond
    // the int range. Nothing is left allocated, *pp null.
    static int CreateInstance(CPulsor_If** pp, int sampleRate, int numChannels, float windowSeconds,
                              COnsetTracking* external);
    // Destroys the engine and its parts; kVynErrInvalidArgument for a null one.
    static int DestroyInstance(CPulsor_If** pp);

    int Reset() override;
    // Blocks of any length are taken in pieces of at most min(32768, W / 2)
    // samples (W the window length), so that every window is fully buffered
    // when it is analysed. 0; kVynErrInvalidArgument for null channels or
    // numFrames < 0, or the onset tracker's code for a block it refuses.
    int PreProcess(const float* const* channels, int numFrames) override;
    int FinishPreAnalysis(bool computeTempo) override;
    bool IsTempoAvailable() override;
    float GetTempo() override;
    int GetPreAnalysisData(const BeatMark** onsets, int* numOnsets, const float** hypotheses,
                           int* numHypotheses, float* exponent, int* downbeatPosition, int* barLength) override;
    // kVynErrInvalidArgument for null pointers or a negative count.
    int SetPreAnalysisData(const BeatMark* onsets, int numOnsets, const float* hypotheses, int numHypotheses,
                           float exponent, int downbeatPosition, int barLength) override;
    // GetRawTempo, SetTempo, GetNumBeats, GetBeat and GetResult: CPulsorBase.
    // Lists: 1 is the grid, any other value the tracked beats (list 0).
    int TrackBeats(float trackingParameter, int startPosition, bool restartAfterFirstPass,
                   bool tempoWeighting) override;
    float GetAverageTempo(int list) override;
    int GetBeatsPerBar(int list) override;
    int GetDownbeatOffset(int beatsPerBar, int list) override;
    void SetPreferFourBeatMeter(bool prefer) override;

    // Fits the grid of list 1 to the tracked beats of list 0 (the last step
    // of TrackBeats).
    void BuildBeatGrid();
    // The grid score of `lag` over the first numBeats tracked beats.
    double GridScore(int lag, int numBeats, double halfWidth, const float* kernelCentre, float minStrength);

    // The candidate rule: with the preference on, a meter that is a multiple
    // of 4 has its score raised by half; r replaces *best when its
    // confidence x score is strictly larger, and then *tempo = its meter x 60
    // x sampleRate / bar length. Returns whether r was taken.
    static bool ApplyCandidateRule(BestCandidate* best, const DownbeatResult& r, bool preferFourBeatMeter,
                                   int sampleRate, float* tempo);

    // ---- diagnostics --------------------------------------------------------
    const BestCandidate& GetBestCandidate() const { return best; }
    const std::vector<WindowRecord>& GetWindowLog() const { return windowLog; }
    const std::vector<float>& GetWindowTempi() const { return windowTempi; }
    const BeatGridInfo& GetGridInfo() const { return gridInfo; }
    int GetWindowFrames() const { return windowFrames; }
    int GetStepFrames() const { return stepFrames; }
    int GetChunkFrames() const { return chunkFrames; }

private:
    CPulsor3(int sampleRate, int numChannels, float windowSeconds);
    ~CPulsor3() override;

    int ProcessChunk(const float* const* channels, int numFrames);
    void AnalyseWindow(int start, int length);
    int FindNearestBeat(const BeatMark* marks, int n) const;
    // The tempo of every analysed window for the tracker (see
    // CBeatTrack::SetWindowTempi), from the window log.
    void CollectWindowTempi();

    float* monoBuffer = nullptr;   // bufferCapacity samples of the channel sum
    float windowSeconds;
    float overlapSeconds;
    int bufferedFrames = 0;
    int windowStart = 0;
    int beatsPerBar = -1;
    CDownbeat* downbeatEstimator = nullptr; // owned
    BestCandidate best;
    float gridTempo = 0.0f;
    int preferFourBeatMeter = 0;

    // Sizes fixed at creation, in samples.
    int windowFrames = 0;      // W = trunc(sampleRate x windowSeconds)
    int stepFrames = 0;        // distance between window starts
    int chunkFrames = 0;       // largest piece of a block taken at once
    int bufferCapacity = 0;
    double analyseThreshold = 0.0; // 1.5 windows: buffering past it analyses a window
    long long inputFrames = 0;     // samples handed to PreProcess since creation or Reset

    std::vector<WindowRecord> windowLog;
    // Window k's tempo (BPM) where its neighbour agrees, else 0; empty when
    // the onsets were restored rather than analysed here.
    std::vector<float> windowTempi;
    BeatGridInfo gridInfo;
};
