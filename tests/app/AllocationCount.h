#pragma once

// Counts the heap allocations that one thread makes, so that a test can show
// that a real-time path (the audio callback) allocates nothing. Every build
// sees malloc and its relatives (which JUCE's buffers use) as well as every
// form of operator new: under AddressSanitizer or ThreadSanitizer through the
// sanitizer's own malloc hook, elsewhere because this test program defines
// the C library's allocation functions itself and counts in them. Only the
// thread that made the object is counted, and only while the object lives.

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
