#pragma once
// The bass energy right after each onset: the channel mean goes through a
// 100 Hz low-pass (the parametric equaliser, gliding there from its 1 kHz
// default), and a running window of windowSeconds yields, for every onset of
// the segment, the root mean square of the low-passed signal over the window
// that starts at the onset. The start of a segment is mirrored into the
// window's first half.
//
// The downbeat estimator owns one, gives it the onset positions and an
// output array, and feeds it one segment after the other. One thread at a
// time; nothing locks. Destroy it through DestroyInstance of
// beattracker/PulsorParts.h.

#include <cstdint>

#include "beattracker/CParametricEqIf.h"

struct CRingBuffer;

class CBassIntensity
{
public:
    // Most samples filtered in one piece; longer blocks are split.
    static constexpr int kMaxChunk = 32768;

    // *pp = a new analyser for numChannels channels at sampleRate hertz with a
    // low-pass at frequency hertz (10 ... 20000) and a window of
    // windowSeconds. kVynErrInvalidArgument (with *pp null) for a null pp,
    // fewer than one channel, a sample rate below 1, a frequency outside the
    // equaliser's range or a window shorter than 2 samples; kVynErrMemory
    // (with nothing left allocated) when an allocation or the equaliser
    // fails.
    static int CreateInstance(CBassIntensity** pp, int sampleRate, int numChannels, float frequency,
                              float windowSeconds);

    virtual ~CBassIntensity();
    CBassIntensity(const CBassIntensity&) = delete;
    CBassIntensity& operator=(const CBassIntensity&) = delete;

    // The onset positions (numPositions sample indexes, ascending; not owned)
    // and the output array (numValues values, one per onset of a segment
    // counted from its first onset; not owned). Both stay in use until the
    // next call. kVynErrInvalidArgument for a null array or a negative count.
    int SetOnsets(const int* positions, int numPositions, float* values, int numValues);

    // Starts a segment of length samples at sample start whose first onset
    // has the index firstOnset. kVynErrInvalidArgument for a negative length,
    // start or index.
    int SetRange(int length, int start, int firstOnset);

    // Takes the next n samples of the segment (one pointer per channel) and
    // writes the value of every onset whose window is complete. 0;
    // kVynErrInvalidArgument for a null channels array or n < 0.
    int Process(float** channels, int n);

    // Empties the window and clears the filter memory (the equaliser's
    // parameters keep gliding); 0.
    int Reset();

    // Window length in samples (3528 at 44.1 kHz with 0.08 s), and the delay
    // between an onset and the sample at which its value is taken once the
    // window is primed (half the window).
    int GetWindowLength() const { return windowLength; }
    int GetOffset() const { return offset; }

private:
    CBassIntensity(int sampleRate, int numChannels);
    int ProcessChunk(float** channels, int start, int n);
    // How SlideWindow finds a sample's low-passed value in input: already
    // filtered, or filtered there through the section (with or without its noise).
    static constexpr int kFiltered = 0;
    static constexpr int kFilterWithNoise = 1;
    static constexpr int kFilterWithoutNoise = 2;
    template <int kFilter>
    float Filtered(CParametricEqIf::Section& q, int i);
    // Moves the primed window over samples from ... n - 1 of input (counted
    // on from processed), storing the value of every onset that falls due.
    template <int kFilter>
    void SlideWindow(CParametricEqIf::Section& q, int from, int n);
    // Stores the current window's level when onset t is due.
    void EmitIfDue(int t);
    // The sample count at which the current onset is due; INT64_MAX when none is left.
    std::int64_t NextDue() const;

    int sampleRate;
    int numChannels;
    int segmentLength = 0;
    int windowLength = 0;
    int processed = 0;
    int offset = 0;
    int segmentStart = 0;
    int firstOnset = 0;
    int currentOnset = 0;
    int primed = 0;
    double energy = 0.0;  // running sum of squares over the window
    const int* onsetPositions = nullptr;
    int numPositions = 0;
    float* input = nullptr;  // kMaxChunk: channel mean, filtered in place
    float* values = nullptr;
    int numValues = 0;
    CParametricEqIf* equaliser = nullptr;
    CRingBuffer* ring = nullptr;
};
