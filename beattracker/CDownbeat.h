#pragma once
// Bar length, meter and downbeat of one stretch of audio (a segment). The
// estimator works on the onsets: between consecutive onsets it measures how
// much the pitch-class content changes (CChroma) and how strong the bass is
// after the onset (CBassIntensity). It resamples these per-onset values onto
// a fine regular grid, finds the lag at which the curves best repeat (the
// bar, 0.75 to 4 s), the meter that best divides that lag, and the grid
// phase with the strongest smoothed values at bar spacing (the downbeat).
//
// Use: SetOnsets once per onset list; per segment SetSegment, Process until
// the segment is complete, Analyse, GetResult. One thread at a time; nothing
// locks.

#include "beattracker/PulsorParts.h"

#include <cstdint>

struct BeatMark;
class CChroma;
class CBassIntensity;

// The estimate for one segment.
struct DownbeatResult
{
    int32_t barLength;         // samples
    float score;               // height of the chosen bar-lag peak
    int32_t downbeatPosition;  // sample index, in the count of the onset positions
    float confidence;          // 0 ... 1
    int32_t beatsPerBar;       // 1 ... 8
};

class CDownbeat
{
public:
    // Length of each work array: the most onsets in a segment and the most
    // grid points a segment may span.
    static constexpr int kWorkLength = 32768;
    // Most samples one Process call takes.
    static constexpr int kMaxBlock = 32768;

    // *pp = a new estimator. kVynErrSampleRate below 11025 Hz,
    // kVynErrChannels for fewer than one channel, kVynErrInvalidArgument for a
    // null pp, kVynErrMemory when an allocation or a feature object fails
    // (nothing left allocated); *pp is null on every failure. reserved is not
    // used.
    static int CreateInstance(CDownbeat** pp, int sampleRate, int numChannels, int reserved);

    // The destroy function of the estimator and its feature objects: deletes
    // *pp and nulls it; kVynErrInvalidArgument for a null object.
    template <class T>
    static int DestroyInstance(T** pp)
    {
        return ::DestroyInstance(pp);
    }

    virtual ~CDownbeat();
    CDownbeat(const CDownbeat&) = delete;
    CDownbeat& operator=(const CDownbeat&) = delete;

    // Copies the positions of count onset marks (ascending) and resets the
    // per-segment state. Count 0 changes nothing. kVynErrInvalidArgument for
    // a null array or a negative count; throws std::bad_alloc, with the
    // previous list kept, when the positions cannot be held.
    int SetOnsets(const BeatMark* onsets, int count);

    // Starts the segment of length samples at sample start and estimates its
    // grid. kVynErrWrongState before SetOnsets or when the segment holds
    // fewer than one onset interval; kVynErrInvalidArgument for a negative
    // start or length, or a segment of more than kWorkLength onsets or grid
    // points. Length 0 only clears the previous segment.
    int SetSegment(int start, int length);

    // Takes the next numFrames samples of the segment (one pointer per
    // channel); samples beyond the segment's end are ignored.
    // kVynErrWrongState before SetSegment; kVynErrInvalidArgument for a null
    // channels array or numFrames outside 0 ... kMaxBlock.
    int Process(float** channels, int numFrames);

    // Estimates bar, meter and downbeat of the complete segment.
    // kVynErrWrongState while the segment is incomplete, kVynErrNoDownbeat
    // when no downbeat position could be found.
    int Analyse();

    // Copies the estimate. kVynErrWrongState unless the last Analyse
    // succeeded; kVynErrInvalidArgument for a null out.
    int GetResult(DownbeatResult* out) const;

    // Clears the segment and its features (after SetOnsets); 0.
    int Reset();

    // The grid of the current segment: samples per step and number of points.
    float GetGridStep() const { return gridStep; }
    int GetNumGridPoints() const { return numGridPoints; }

private:
    CDownbeat(int sampleRate, int numChannels);
    void Allocate();
    int EstimateGridStep();
    int ProcessChroma(float** channels, int n);
    int ResampleToGrid(float* values, float* scratch);
    int LagSimilarity(float* out, const float* curve) const;
    void Standardise(float* values, int n) const;
    int FindDownbeat(const float* curve, int stride);
    static float ChromaDistance(const float* a, const float* b);
    static float** Advance(float** channels, int numChannels, int by, float** scratch);

    int sampleRate;
    int numChannels;
    int numOnsets = 0;
    float mixWeight = 0.5f;  // weight of the bass curve against the chroma curve
    int* onsetPositions = nullptr;
    int onsetCapacity = 0;
    float* gridCurve = nullptr;
    float* enhancedLag = nullptr;
    float* bassValues = nullptr;
    float* chromaChanges = nullptr;
    float* chromaLag = nullptr;  // lag curve of the chroma changes
    float* bassLag = nullptr;    // lag curve of the bass values
    CBassIntensity* bassIntensity = nullptr;
    CChroma* chroma = nullptr;
    int segmentStart = 0;
    int segmentLength = 0;
    int minLag = 0;
    int maxLag = 0;
    int numGridPoints = 0;
    int firstOnset = 0;
    int lastOnset = 0;
    int position = 0;
    int currentOnset = 0;
    int nextBoundary = -1;
    float gridStep = 0.0f;
    float currentChroma[12] = {};
    float previousChroma[12] = {};
    int onsetsSet = 0;
    int segmentSet = 0;
    int segmentComplete = 0;
    int analysed = 0;
    int analyseRan = 0;         // Analyse overwrote this segment's curves
    int analyseResult = 0;      // and returned this
    float** walkChannels = nullptr;    // numChannels pointers into the caller's block
    float** chromaChannels = nullptr;  // numChannels pointers into a piece of it
    DownbeatResult result {};
};
