/*
 * Creates and destroys CRingBuffer instances. Both public creators share one helper that checks
 * the size and allocates the ring and its data aligned to 16 bytes. The helper zeroes the data
 * through Reset only when asked. If an allocation throws, everything allocated so far is released
 * and the exception goes on to the caller.
 */
#include "vectorlib/CRingBuffer.h"

#include <new>

#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfPowerOfTwo.h"

namespace
{
constexpr int kRingAlignmentBytes = 16;

int Create(CRingBuffer** pp, int minSize, bool clear)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    if (minSize < 1 || minSize > kVynfMaxPowerOfTwo)
        return kVynErrInvalidArgument;
    try
    {
        CRingBuffer* ring = static_cast<CRingBuffer*>(vynfAllocAligned(sizeof(CRingBuffer), kRingAlignmentBytes));
        // Rounds the size up so positions can wrap with one AND: minSize 1000 gives size 1024 and
        // mask 1023.
        ring->size = vynfNextPowerOfTwo(minSize);
        ring->mask = ring->size - 1;
        ring->readPos = ring->writePos = ring->tempPos = 0;
        // data is nulled and *pp set before the data allocation, so if that allocation throws, the
        // catch can pass the half-built ring to DestroyInstance.
        ring->data = nullptr;
        *pp = ring;
        ring->data = static_cast<float*>(vynfAllocAligned(static_cast<int>(sizeof(float)) * ring->size, kRingAlignmentBytes));
        if (clear)
            ring->Reset();
    }
    catch (const std::bad_alloc&)
    {
        CRingBuffer::DestroyInstance(pp);
        // *pp is null again here, so the caller holds nothing when the exception leaves.
        throw;
    }
    return kVynErrNone;
}
} // namespace

int CRingBuffer::CreateInstance(CRingBuffer** pp, int minSize)
{
    return Create(pp, minSize, true);
}

int CRingBuffer::CreateInstanceUncleared(CRingBuffer** pp, int minSize)
{
    return Create(pp, minSize, false);
}

void CRingBuffer::DestroyInstance(CRingBuffer** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return;
    vynfFree((*pp)->data);
    vynfFree(*pp);
    *pp = nullptr;
}
