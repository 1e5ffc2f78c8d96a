/*
 * Validates the creation arguments and builds the concrete tracker, COnsetTrackingIntern. The base
 * class owns the mark list and passes its record block and count through.
 */
#include "beattracker/COnsetTracking.h"

#include "beattracker/COnsetTrackingIntern.h"
#include "vectorlib/vynf.h"

namespace
{
constexpr int kMarkCapacity = 8192;
} // namespace

COnsetTracking::COnsetTracking() : marks(new COnsetMarks())
{
    // Without the block the list still works: it grows one mark at a time.
    marks->Allocate(kMarkCapacity);
}

COnsetTracking::~COnsetTracking()
{
    delete marks;
}

BeatMark* COnsetTracking::GetMarks()
{
    BeatMark* block = nullptr;
    marks->GetMarks(&block);
    return block;
}

int COnsetTracking::GetNumMarks() const
{
    return marks->GetNumMarks();
}

int COnsetTracking::CreateInstance(COnsetTracking** pp, int sampleRate, int numChannels, int mode, int numBands,
                                   const int* bandEdgesHz, int statWindowMs)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    if (sampleRate < kMinSampleRate)
        return kVynErrSampleRate;
    if (numChannels <= 0)
        return kVynErrChannels;
    if (sampleRate > kMaxSampleRate || statWindowMs < 0 || numBands < 1 || numBands > kMaxBands)
        return kVynErrInvalidArgument;
    if (numBands > 1)
    {
        // Every band needs at least one bin of its own, inside the spectrum.
        if (bandEdgesHz == nullptr)
            return kVynErrInvalidArgument;
        const COnsetTrackingIntern::Config config = COnsetTrackingIntern::MakeConfig(sampleRate, statWindowMs);
        int previous = 0;
        for (int b = 0; b < numBands - 1; ++b)
        {
            if (bandEdgesHz[b] < 0)
                return kVynErrInvalidArgument;
            // Edges are turned into bins by integer division, the same way the constructor does
            // it. Example: at 48000 Hz the bin width is 23 Hz and the half size is 1024, so edges
            // {1000, 3000} give bins 43 and 130.
            const int edge = bandEdgesHz[b] / config.binHz;
            // The first edge must reach at least bin 1, and each later edge must lie strictly
            // above the one before it.
            if (edge <= previous || edge >= config.halfSize)
                return kVynErrInvalidArgument;
            previous = edge;
        }
    }
    vynfInit(-1);
    *pp = new COnsetTrackingIntern(sampleRate, numChannels, mode, numBands, bandEdgesHz, statWindowMs);
    return kVynErrNone;
}
