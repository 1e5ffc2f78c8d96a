#pragma once
// The plain beat tracker, version 0 of CPulsor_If. It runs the onset tracker
// over the whole piece and keeps 24 seconds of the channel sum starting at the
// first onset; at the end of the pre-analysis CDaLoopa estimates the tempo of
// that excerpt, a first tracking run checks it against a histogram of the
// tracked beats' tempi, and the hypothesis tracker then places beats into one
// beat list. It has no meter estimate: 8 entries per bar, and the downbeat
// phase comes from the tracker. The application creates version 1 only; this
// engine stays available through CPulsor_If::CreateInstance.
//
// One thread at a time. Objects come from the ordinary allocator; allocation
// failures after creation leave as std::bad_alloc.

#include "beattracker/CPulsorBase.h"

class COnsetTracking;

class CPulsor : public CPulsorBase
{
public:
    // Seconds of audio kept for the tempo estimate.
    static constexpr int kBufferSeconds = 24;

    // *pp = a new engine; external: an onset tracker to use instead of an own
    // one (not owned; null in this system). 0, or kVynErrMemory (nothing left
    // allocated, *pp null) for any failure, including a sample rate below
    // 11025 Hz or fewer than one channel; kVynErrChannels for more than
    // kVynMaxChannels.
    static int CreateInstance(CPulsor_If** pp, int sampleRate, int numChannels, COnsetTracking* external);
    // Destroys the engine and its parts; kVynErrInvalidArgument for a null one.
    static int DestroyInstance(CPulsor_If** pp);

    int Reset() override;
    // Feeds the onset tracker and, until the pre-analysis is complete, the
    // 24-second buffer. 0; kVynErrInvalidArgument for null channels or
    // numFrames < 0, or the onset tracker's code for a block it refuses.
    int PreProcess(const float* const* channels, int numFrames) override;
    int FinishPreAnalysis(bool computeTempo) override;
    // True once the 24-second buffer is full.
    bool IsTempoAvailable() override;
    // Before the pre-analysis: a fresh estimate of the buffer (0 with fewer
    // than 4096 samples); afterwards the stored tempo.
    float GetTempo() override;
    int GetPreAnalysisData(const BeatMark** onsets, int* numOnsets, const float** hypotheses,
                           int* numHypotheses, float* exponent, int* downbeatPosition, int* barLength) override;
    int SetPreAnalysisData(const BeatMark* onsets, int numOnsets, const float* hypotheses, int numHypotheses,
                           float exponent, int downbeatPosition, int barLength) override;
    // GetRawTempo, SetTempo, GetNumBeats, GetBeat and GetResult: CPulsorBase.
    // This engine has one beat list: every list argument reads it.
    int TrackBeats(float trackingParameter, int startPosition, bool restartAfterFirstPass,
                   bool tempoWeighting) override;
    float GetAverageTempo(int list) override;
    // Always 8.
    int GetBeatsPerBar(int list) override;
    int GetDownbeatOffset(int beatsPerBar, int list) override;
    void SetPreferFourBeatMeter(bool prefer) override;

    // The tempo (whole BPM) of the fullest period bin of the beats of a
    // tracking run with parameter 1.1; 0 when no beat counts.
    int TempoFromBeats();
    // The period bins of TempoFromBeats (100 samples each, 240 down to 50 BPM).
    static void GetTempoBinRange(int sampleRate, int* lo, int* hi);
    // Samples the tempo buffer holds (sampleRate x 24).
    int GetBufferCapacity() const { return capacity; }
    int GetBufferedFrames() const { return bufferedFrames; }

private:
    CPulsor(int sampleRate, int numChannels);
    ~CPulsor() override;

    int ProcessChunk(const float* const* channels, int numFrames);
    // Appends the channel sum of samples offset ... offset + count - 1 of the block.
    void StoreBlock(const float* const* channels, int offset, int count);
    float EstimateTempo();

    float* audioBuffer = nullptr;   // capacity samples of the channel sum; null after the pre-analysis
    int aligned = 0;                // the buffer starts at the first onset
    int capacity = 0;
    int bufferedFrames = 0;
    int discardedFrames = 0;        // samples dropped from the front so far
};
