#pragma once
// Memory hooks for tests: they count the library's live blocks and can fail
// the k-th allocation from now, so a test can check that a factory leaves
// nothing behind wherever memory runs out. A ScopedFailingHooks installs
// them for its lifetime; one test at a time.

#include "vectorlib/vynfMemory.h"

struct FailingHooks
{
    static inline int countdown = 0; // 0: never fail
    static inline int live = 0;      // blocks allocated and not yet freed

    static void* Alloc(int size, int alignment)
    {
        if (countdown > 0 && --countdown == 0)
            return nullptr;
        void* p = vynfDefaultAlloc(size, alignment);
        if (p != nullptr)
            ++live;
        return p;
    }

    static void Free(void* p)
    {
        if (p != nullptr)
            --live;
        vynfDefaultFree(p);
    }
};

// Installs FailingHooks with cleared counters and puts the previous hooks back.
class ScopedFailingHooks
{
public:
    ScopedFailingHooks() : saved(vynfMemoryHooks)
    {
        FailingHooks::countdown = 0;
        FailingHooks::live = 0;
        vynfMemoryHooks.alloc = FailingHooks::Alloc;
        vynfMemoryHooks.free = FailingHooks::Free;
    }
    ~ScopedFailingHooks() { vynfMemoryHooks = saved; }

    ScopedFailingHooks(const ScopedFailingHooks&) = delete;
    ScopedFailingHooks& operator=(const ScopedFailingHooks&) = delete;

private:
    VynfMemoryHooks saved;
};
