#pragma once
// The onset tracker: takes the blocks of multichannel audio an engine
// receives, mixes them to mono, computes a spectrum every hop, derives a
// band-wise spectral flux, smooths it, picks peaks with adaptive thresholds
// and appends one mark per onset to its COnsetMarks list. Finish flushes the
// buffers and merges marks closer than 50 ms into one, whose value becomes a
// normalised strength in (0, 1 - e^-3].
//
// Positions are sample indices of the mono stream since creation or the last
// Reset. One thread at a time (the thread that drives the owning engine).
// Destroy it through its virtual destructor (DestroyInstance of
// beattracker/PulsorParts.h).

#include "beattracker/BeatMark.h"
#include "beattracker/COnsetMarks.h"

class COnsetTracking
{
public:
    // Most frames one Process call takes in one piece; larger blocks are split.
    static constexpr int kMaxFramesPerChunk = 32768;
    // Most bands (and band edges + 1) an onset tracker supports.
    static constexpr int kMaxBands = 10;
    // The sample rates (hertz) an onset tracker is made for: below, the
    // spectrum holds too little; above, its derived sizes (histories,
    // tables, the statistics window in samples) leave the int range.
    static constexpr int kMinSampleRate = 11025;
    static constexpr int kMaxSampleRate = 4194304;

    // *pp = a new onset tracker (null on any failure).
    //   sampleRate: hertz, at least kMinSampleRate (else kVynErrSampleRate),
    //   at most kMaxSampleRate (else kVynErrInvalidArgument);
    //   numChannels: at least 1 (else kVynErrChannels);
    //   mode: 0 (other values behave as 0);
    //   numBands 1 ... 10 and bandEdgesHz: numBands - 1 ascending band edges
    //   in hertz (null allowed only for one band) (else kVynErrInvalidArgument);
    //   statWindowMs: the window of the rise statistics, 0 meaning 6000
    //   (negative: kVynErrInvalidArgument).
    // kVynErrInvalidArgument for a null pp. std::bad_alloc passes through with
    // nothing left allocated.
    static int CreateInstance(COnsetTracking** pp, int sampleRate, int numChannels, int mode,
                              int numBands, const int* bandEdgesHz, int statWindowMs);

    virtual ~COnsetTracking();
    COnsetTracking(const COnsetTracking&) = delete;
    COnsetTracking& operator=(const COnsetTracking&) = delete;

    // Takes numFrames samples of every channel (one pointer per channel). A
    // null channels array adds nothing and analyses only complete frames
    // already buffered. 0; kVynErrInvalidArgument (nothing consumed) for
    // numFrames < 0, a null pointer among the channels, or a NaN or infinite
    // sample (or samples so large that their mix leaves the float range). Any
    // block size gives the same marks.
    virtual int Process(const float* const* channels, int numFrames) = 0;
    // Flushes the buffered audio and merges the marks; 0.
    virtual int Finish() = 0;
    // Clears buffers and analysis state (not the marks, which the owner clears); 0.
    virtual int Reset() { return 0; }

    // The onset list's record block (capacity records, GetNumMarks valid).
    BeatMark* GetMarks();
    // Number of onset marks.
    int GetNumMarks() const;

    // The onset list, owned by the tracker; the engines keep this pointer for
    // direct use (clearing, restoring stored onsets).
    COnsetMarks* marks;

protected:
    // Creates the onset list with room for 8192 marks.
    COnsetTracking();
};
