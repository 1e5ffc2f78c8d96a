#pragma once
// The multichannel re-blocking source of the bar analyser: it turns blocks of
// any length into fixed, overlapping frames per channel. Frames are read
// straight from the caller's block where possible; the unconsumed rest of each
// block is kept in one ring per channel and given out at the end. The frames
// are those of the concatenated input stream, whatever the block lengths.
//
// Typical use per block: SetInput, then GetFrame / Advance until GetFrame
// fails, then StoreRest. The borrowed channel pointers are valid only until
// StoreRest. One thread at a time.

#include <cstddef>

#include "vectorlib/CRingBuffer.h"

class CBuffSrc
{
public:
    CBuffSrc() = default;
    virtual ~CBuffSrc();

    CBuffSrc(const CBuffSrc&) = delete;
    CBuffSrc& operator=(const CBuffSrc&) = delete;

    // Storage comes from the vector library's allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // One ring per channel of the next power of two >= frameSize floats,
    // starting with `prefill` held samples (zeros when zeroFill). Releases an
    // earlier set-up first. Throws std::bad_alloc with nothing left held.
    bool Init(int numChannels, int frameSize, int prefill, bool zeroFill);
    // Keeps the rest of the previous block, then borrows `channels` (one
    // pointer per channel) as the pending block of n samples. False for a null
    // array or a negative n (nothing changes then).
    bool SetInput(float** channels, int n);
    // Fills dst[c][0 ... length) with the held samples (oldest first) and then
    // the pending ones, consuming nothing. False when fewer than length are
    // available.
    bool GetFrame(float** dst, int length);
    // GetFrame keeping only every step-th sample: dst[c][j] = sample j * step
    // of the frame, for j < ceil(length / step). The same availability rule;
    // nothing is consumed.
    bool GetFrameDecimated(float** dst, int length, int step);
    // Consumes hop samples, held ones first (no more than are available).
    bool Advance(int hop);
    // Moves the unconsumed pending samples into the rings and drops the
    // borrowed pointers. False when there are no rings, or when the rings
    // would then hold more than they can (the pending samples are dropped too).
    bool StoreRest();
    // Copies the held samples to dst[c][0 ... m), consumes them and returns m.
    int Drain(float** dst);
    // Drops the pending block, then empties and zero-fills every ring; with
    // release, Release.
    bool Reset(bool release);
    // Drops the pending block and frees the rings and arrays; nothing is held
    // afterwards. The destructor does the same.
    bool Release();

    // Samples held in the rings (the same in every ring).
    int GetHeld() const;
    // Pending samples not yet consumed.
    int GetPending() const { return pendingCount - pendingPos; }

    int numChannels = 0;
    int frameSize = 0;               // most samples held between calls
    int pendingPos = 0;              // consumed part of the pending block
    int pendingCount = 0;            // length of the pending block
    float** pendingChannels = nullptr; // borrowed, numChannels pointers
    CRingBuffer** rings = nullptr;   // one per channel
    float* scratch = nullptr;        // frameSize floats, kept with the rings

private:
    void DropPending();
};
