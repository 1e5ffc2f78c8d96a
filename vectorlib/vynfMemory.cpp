#include "vectorlib/vynfMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Below this the C runtime refuses aligned allocation on x86-64, and blocks
// that hold pointers need 8 anyway.
constexpr int kMinAlignmentBytes = 16;

bool IsPowerOfTwo(int x)
{
    return x > 0 && (x & (x - 1)) == 0;
}
} // namespace

void* vynfDefaultAlloc(int size, int alignment)
{
    if (size < 0 || !IsPowerOfTwo(alignment))
        return nullptr;
    const std::size_t align = static_cast<std::size_t>(alignment < kMinAlignmentBytes ? kMinAlignmentBytes : alignment);
    void* p = nullptr;
    // A size of 0 still gets a unique block so that callers never see null.
    if (posix_memalign(&p, align, size == 0 ? 1 : static_cast<std::size_t>(size)) != 0)
        return nullptr;
    return p;
}

void* vynfDefaultRealloc(void* block, int size, int alignment)
{
    void* fresh = vynfDefaultAlloc(size, alignment);
    if (fresh == nullptr || block == nullptr)
        return fresh;
    const std::size_t old = malloc_usable_size(block);
    std::memcpy(fresh, block, old < static_cast<std::size_t>(size) ? old : static_cast<std::size_t>(size));
    vynfDefaultFree(block);
    return fresh;
}

void vynfDefaultFree(void* block)
{
    std::free(block);
}

VynfMemoryHooks vynfMemoryHooks = {vynfDefaultAlloc, vynfDefaultRealloc, vynfDefaultFree};

void* vynfAllocAligned(int size, int alignment)
{
    if (size < 0)
        throw std::bad_alloc();
    void* p = vynfMemoryHooks.alloc(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void vynfFree(void* p)
{
    if (p != nullptr)
        vynfMemoryHooks.free(p);
}

void vynfDelete(void* p)
{
    vynfFree(p);
}
