#pragma once

// Counts the heap allocations that one thread makes, so that a test can show
// that a real-time path (the audio callback) allocates nothing. Under
// AddressSanitizer or ThreadSanitizer the count comes from the sanitizer's own
// malloc hook, which sees malloc and every form of operator new; elsewhere this
// test binary replaces the global operator new (every other form of it reaches
// the plain or the aligned one). Only the thread that made the object is
// counted, and only while the object lives.

class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    // Allocations on this thread since construction.
    long count() const noexcept { return allocations; }

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long allocations = 0;
    long* outerTally;    // the enclosing counter's, which this one pauses
};
