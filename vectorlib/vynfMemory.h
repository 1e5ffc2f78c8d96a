#pragma once
// The aligned allocator behind all analysis memory. It throws std::bad_alloc
// instead of returning null and keeps no count. The three hooks can be
// replaced (tests inject failures through them); a block from
// vynfAllocAligned goes back only through vynfFree, never delete or free().

struct VynfMemoryHooks
{
    void* (*alloc)(int size, int alignment);                // null on failure
    void* (*realloc)(void* block, int size, int alignment); // null on failure
    void (*free)(void* block);                               // null is ignored
};

// Process-wide hooks; initially the three defaults below.
extern VynfMemoryHooks vynfMemoryHooks;

// Aligns to max(alignment, 16); a size of 0 gives a valid unique block; a
// negative size or an alignment that is not a power of two gives null.
void* vynfDefaultAlloc(int size, int alignment);
// Allocates, copies the old contents (as far as they fit) and frees the old block.
void* vynfDefaultRealloc(void* block, int size, int alignment);
void vynfDefaultFree(void* block);

// size bytes aligned to alignment bytes; throws std::bad_alloc when the hook fails.
void* vynfAllocAligned(int size, int alignment);
// Releases a block of vynfAllocAligned; null does nothing.
void vynfFree(void* p);
// The same as vynfFree, for clean-up paths that release a half-built object.
void vynfDelete(void* p);
