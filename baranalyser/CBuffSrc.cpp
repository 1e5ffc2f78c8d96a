/*
 * Re-blocks a stream given in blocks of any length. Each block is borrowed as pending input, and
 * frames are read from the held ring samples followed by the pending ones. Advance consumes the
 * held samples first, and StoreRest copies the unconsumed rest into the rings before the next
 * block. Every ring gets the same writes, reads and skips, so their fill levels stay equal.
 */
#include "baranalyser/CBuffSrc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vectorlib/vynfMemory.h"

void* CBuffSrc::operator new(std::size_t size)
{
    return vynfAllocAligned(static_cast<int>(size), static_cast<int>(alignof(CBuffSrc)));
}

void CBuffSrc::operator delete(void* p)
{
    vynfFree(p);
}

CBuffSrc::~CBuffSrc()
{
    Release();
}

bool CBuffSrc::Init(int channels, int size, int prefill, bool zeroFill)
{
    Release();
    if (channels < 1 || size < 1)
        return false;
    try
    {
        // numChannels is set before any ring is made, so that after a throw part-way Release
        // destroys just the rings made so far.
        pendingChannels = static_cast<float**>(vynfAllocAligned(static_cast<int>(sizeof(float*)) * channels, alignof(float*)));
        rings = static_cast<CRingBuffer**>(vynfAllocAligned(static_cast<int>(sizeof(CRingBuffer*)) * channels, alignof(CRingBuffer*)));
        for (int c = 0; c < channels; ++c)
        {
            pendingChannels[c] = nullptr;
            rings[c] = nullptr;
        }
        numChannels = channels;
        frameSize = size;
        // The write position starts at prefill & mask: a 2048-value ring with a prefill of 512
        // holds 512 samples, which are zeros only with zeroFill.
        for (int c = 0; c < channels; ++c)
        {
            if (zeroFill)
                CRingBuffer::CreateInstance(&rings[c], size);
            else
                CRingBuffer::CreateInstanceUncleared(&rings[c], size);
            if (rings[c] == nullptr)
                throw std::bad_alloc();
            // Held samples start as the ring's first `prefill` values.
            rings[c]->writePos = prefill & rings[c]->mask;
        }
        scratch = static_cast<float*>(vynfAllocAligned(static_cast<int>(sizeof(float)) * size, alignof(float)));
    }
    catch (...)
    {
        Release();
        throw;
    }
    return true;
}

int CBuffSrc::GetHeld() const
{
    // Ring 0 stands for all rings; with no rings the count is 0.
    return rings != nullptr && numChannels > 0 ? rings[0]->GetFillLevel() : 0;
}

bool CBuffSrc::SetInput(float** channels, int n)
{
    if (channels == nullptr || n < 0)
        return false;
    // The old block's rest is stored before its pointers are replaced; if it does not fit it is
    // lost, and the new block is still taken.
    StoreRest();
    if (pendingChannels == nullptr)
        return false;
    for (int c = 0; c < numChannels; ++c)
        pendingChannels[c] = channels[c];
    pendingCount = n;
    pendingPos = 0;
    return true;
}

bool CBuffSrc::GetFrame(float** dst, int length)
{
    if (rings == nullptr || length < 0)
        return false;
    const int held = GetHeld();
    if (held + GetPending() < length)
        return false;
    // Held samples are older and come first: 300 held, 700 pending and a length of 512 take 300
    // from the rings and 212 from pendingPos on.
    const int fromRing = std::min(held, length);
    const int fromPending = length - fromRing;
    for (int c = 0; c < numChannels; ++c)
    {
        rings[c]->Peek(dst[c], fromRing);
        if (fromPending > 0)
            std::memcpy(dst[c] + fromRing, pendingChannels[c] + pendingPos, sizeof(float) * static_cast<unsigned>(fromPending));
    }
    return true;
}

bool CBuffSrc::GetFrameDecimated(float** dst, int length, int step)
{
    if (rings == nullptr || length < 0 || step < 1)
        return false;
    const int held = GetHeld();
    if (held + GetPending() < length)
        return false;
    // With length 10 and step 4 the frame samples 0, 4 and 8 are taken; with 6 held, 0 and 4 come
    // from the rings and 8 from pendingPos + 2.
    const int count = (length + step - 1) / step;
    // The first index past the held samples, on the decimated grid.
    const int fromRing = std::min(count, (held + step - 1) / step);
    for (int c = 0; c < numChannels; ++c)
    {
        const CRingBuffer& ring = *rings[c];
        float* out = dst[c];
        // Straight runs up to the ring's end, so the inner loop needs no
        // wrapping of its index.
        const float* data = ring.data;
        int pos = ring.readPos;
        for (int j = 0; j < fromRing;)
        {
            // This counts how many indices fit before pos passes the ring's last slot, and the
            // mask then wraps pos: with mask 15, pos 13 and step 4, slot 13 is read and 17 wraps
            // to 1.
            const int end = std::min(fromRing, j + (ring.mask - pos) / step + 1);
            for (; j < end; ++j, pos += step)
                out[j] = data[pos];
            pos &= ring.mask;
        }
        const float* pending = pendingChannels[c];
        for (int j = fromRing; j < count; ++j)
            out[j] = pending[pendingPos + j * step - held];
    }
    return true;
}

bool CBuffSrc::Advance(int hop)
{
    // A hop of 0 succeeds even without rings; a negative hop, or any hop without rings, fails.
    if (rings == nullptr || hop <= 0)
        return hop == 0;
    const int held = GetHeld();
    hop = std::min(hop, held + GetPending());
    // A hop past the held samples empties the rings and takes the rest from the block: with 100
    // held, a hop of 256 moves pendingPos on by 156.
    if (held < hop)
    {
        for (int c = 0; c < numChannels; ++c)
            rings[c]->readPos = rings[c]->writePos;
        pendingPos += hop - held;
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            rings[c]->Skip(hop);
    }
    return true;
}

void CBuffSrc::DropPending()
{
    if (pendingChannels != nullptr)
        for (int c = 0; c < numChannels; ++c)
            pendingChannels[c] = nullptr;
    pendingPos = 0;
    pendingCount = 0;
}

bool CBuffSrc::StoreRest()
{
    const int rest = GetPending();
    if (rest <= 0)
    {
        DropPending();
        return true;
    }
    if (rings == nullptr)
    {
        DropPending();
        return false;
    }
    // A ring of size s holds at most s - 1 values; s values would read as none.
    const int bound = std::min(frameSize, rings[0]->size - 1);
    // With frameSize 1500, 1400 held plus 200 left over fails and loses those 200.
    if (GetHeld() + rest > bound)
    {
        DropPending();
        return false;
    }
    for (int c = 0; c < numChannels; ++c)
        rings[c]->Write(pendingChannels[c] + pendingPos, rest);
    DropPending();
    return true;
}

int CBuffSrc::Drain(float** dst)
{
    const int m = GetHeld();
    for (int c = 0; c < numChannels && m > 0; ++c)
        rings[c]->Read(dst[c], m);
    return m;
}

bool CBuffSrc::Reset(bool release)
{
    // Whatever is pending would be emptied out of the rings at once: drop it
    // without reading the caller's block, which may already be gone.
    DropPending();
    if (rings != nullptr)
        for (int c = 0; c < numChannels; ++c)
            rings[c]->Reset();
    if (release)
        Release();
    return true;
}

bool CBuffSrc::Release()
{
    DropPending();
    if (rings != nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            CRingBuffer::DestroyInstance(&rings[c]);
    }
    vynfFree(rings);
    rings = nullptr;
    vynfFree(pendingChannels);
    pendingChannels = nullptr;
    vynfFree(scratch);
    scratch = nullptr;
    numChannels = 0;
    frameSize = 0;
    pendingPos = 0;
    pendingCount = 0;
    return true;
}
