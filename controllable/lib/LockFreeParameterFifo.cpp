/*
 * A fixed ring of atomic parameter pointers driven by juce::AbstractFifo. push writes one slot and
 * publishes it, and pop reads the oldest slot and frees it. removeAll and clear null slots in
 * place, so withdrawn entries are still consumed by the reader but carry no parameter. Writers
 * take turns under the critical section, while pop takes no lock.
 */
#include "controllable/lib/LockFreeParameterFifo.h"

#include <iostream>

namespace vynControllableLib
{

LockFreeParameterFifo::LockFreeParameterFifo()
    : buffer(new std::atomic<vynControllableAPI::Parameter*>[kNumSlots])
{
    for (int i = 0; i < kNumSlots; ++i)
        buffer[i].store(nullptr, std::memory_order_relaxed);
}

bool LockFreeParameterFifo::push(vynControllableAPI::Parameter* p)
{
    const juce::ScopedLock sl(lock);

    // prepareToWrite(1) hands out at most one slot, either in the first block or, after wrapping,
    // in the second; the other size stays 0.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(1, start1, size1, start2, size2);

    if (size1 + size2 > 0)
    {
        buffer[size1 > 0 ? start1 : start2].store(p, std::memory_order_relaxed);
        fifo.finishedWrite(size1 + size2);
        return true;
    }

    // JUCE's getFreeSpace() leaves out the always-empty slot; the line counts it,
    // so a full queue reports 1.
    const int freeSpace = fifo.getTotalSize() - fifo.getNumReady();
    std::cerr << "overrun in LockFreeParameterFifo, freespace is " << freeSpace << "/"
              << fifo.getTotalSize() << "\n";
    return false;
}

bool LockFreeParameterFifo::removeAll(vynControllableAPI::Parameter* p)
{
    const juce::ScopedLock sl(lock);

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // Asking for the whole capacity returns exactly the waiting entries, in two blocks when they
    // wrap; no finishedRead follows, so nothing is consumed here.
    fifo.prepareToRead(fifo.getTotalSize(), start1, size1, start2, size2);

    bool removed = false;
    auto nullRange = [&](int start, int size) {
        for (int i = start; i < start + size; ++i)
        {
            auto* expected = p;
            // The compare-exchange nulls a slot only while it still holds p, so entries for other
            // parameters keep their pointer.
            if (buffer[i].compare_exchange_strong(expected, nullptr, std::memory_order_relaxed))
                removed = true;
        }
    };
    nullRange(start1, size1);
    nullRange(start2, size2);
    return removed;
}

void LockFreeParameterFifo::clear()
{
    const juce::ScopedLock sl(lock);
    for (int i = 0; i < kNumSlots; ++i)
        buffer[i].store(nullptr, std::memory_order_relaxed);
}

bool LockFreeParameterFifo::pop(vynControllableAPI::Parameter*& out)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(1, start1, size1, start2, size2);

    if (size1 + size2 == 0)
        return false;

    // The entry may be null when removeAll or clear withdrew it; the caller skips it.
    out = buffer[size1 > 0 ? start1 : start2].load(std::memory_order_relaxed);
    fifo.finishedRead(size1 + size2);
    return true;
}

} // namespace vynControllableLib
