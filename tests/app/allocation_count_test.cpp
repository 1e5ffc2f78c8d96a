#include "AllocationCount.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{
    // Every pointer passes through here, so that the optimiser cannot drop
    // an allocation whose result is never used.
    void* volatile lastPointer = nullptr;

    struct alignas (64) CacheLine
    {
        char bytes[64];
    };

    struct AllocationCase
    {
        const char* form;
        void (*allocateAndFree)();
    };

    // Each row allocates exactly once, in a form that a real-time path could
    // reach without spelling out a plain new.
    const AllocationCase allocationCases[] = {
        { "plain new", [] { auto* p = new int (1); lastPointer = p; delete p; } },
        { "array new", [] { auto* p = new int[8]; lastPointer = p; delete[] p; } },
        { "nothrow new", [] { auto* p = new (std::nothrow) int (2); lastPointer = p; delete p; } },
        { "nothrow array new", [] { auto* p = new (std::nothrow) int[8]; lastPointer = p; delete[] p; } },
        { "over-aligned new", [] { auto* p = new CacheLine(); lastPointer = p; delete p; } },
        { "make_shared", [] { auto p = std::make_shared<long> (3); lastPointer = p.get(); } },
        { "a vector's first element", [] { std::vector<int> v; v.push_back (4); lastPointer = v.data(); } },
        { "malloc", [] { void* p = std::malloc (16); lastPointer = p; std::free (p); } },
        { "calloc", [] { void* p = std::calloc (4, 4); lastPointer = p; std::free (p); } },
        { "realloc of nothing", [] { void* p = std::realloc (nullptr, 16); lastPointer = p; std::free (p); } },
        { "a JUCE heap block, as its audio buffers hold their samples", [] { juce::HeapBlock<float> b (64); lastPointer = b.get(); } },
    };
}

// The audio callback's no-allocation test is only as good as this counter:
// it must see every form of allocation, malloc (JUCE's buffers) as well as
// new, in every build, and only on its own thread.
TEST (ScopedAllocationCountTest, SeesEveryFormOfAllocationOnItsThread)
{
    for (const auto& c : allocationCases)
    {
        SCOPED_TRACE (c.form);
        const ScopedAllocationCount count;
        c.allocateAndFree();
        EXPECT_EQ (count.count(), 1);
    }
}

TEST (ScopedAllocationCountTest, CountsNothingWithoutAllocationsOrOnOtherThreads)
{
    long allocations = -1;
    {
        const ScopedAllocationCount count;
        int onTheStack[16] = {};
        lastPointer = onTheStack;
        allocations = count.count();
    }
    EXPECT_EQ (allocations, 0);

    // Another thread allocates while this one counts (and waits without
    // allocating).
    std::vector<int*> fromOtherThread (100);
    std::atomic<int> phase { 0 };
    std::thread other ([&] {
        while (phase.load() != 1)
            std::this_thread::yield();
        for (auto& p : fromOtherThread)
            p = new int (5);
        phase.store (2);
    });
    {
        const ScopedAllocationCount count;
        phase.store (1);
        while (phase.load() != 2)
            std::this_thread::yield();
        allocations = count.count();
    }
    other.join();
    for (auto* p : fromOtherThread)
        delete p;
    EXPECT_EQ (allocations, 0);
}

TEST (ScopedAllocationCountTest, AnInnerCounterPausesTheOuterOne)
{
    const ScopedAllocationCount outer;
    {
        const ScopedAllocationCount inner;
        lastPointer = new int (6);
        delete static_cast<int*> (lastPointer);
        EXPECT_EQ (inner.count(), 1);
    }
    EXPECT_EQ (outer.count(), 0);
    lastPointer = new int (7);
    delete static_cast<int*> (lastPointer);
    EXPECT_EQ (outer.count(), 1);
}
