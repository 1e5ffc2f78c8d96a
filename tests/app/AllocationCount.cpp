#include "AllocationCount.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define KESTRIN_SANITIZER_MALLOC_HOOKS 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define KESTRIN_SANITIZER_MALLOC_HOOKS 1
    #endif
#endif

namespace
{
    // The tally of this thread's innermost live counter, or null. Plain data
    // in the program's own thread-local block: reading it allocates nothing,
    // so the allocation functions below may read it.
    thread_local long* activeTally = nullptr;

    void noteAllocation() noexcept
    {
        if (activeTally != nullptr)
            ++*activeTally;
    }
}

ScopedAllocationCount::ScopedAllocationCount() noexcept : outerTally (activeTally)
{
    activeTally = &allocations;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    activeTally = outerTally;
}

#if KESTRIN_SANITIZER_MALLOC_HOOKS

// The sanitizers' runtime (ASan and TSan alike) calls these hooks on every
// allocation and free of any thread. Installed before main, while the process
// has one thread, as the runtime asks.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
    void onFree (const volatile void*) {}

    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
}

#else

// Without a sanitizer, this program defines the C library's allocation
// functions itself, so that every library it loads (the C++ library's
// operator new in all its forms, JUCE's heap blocks, the C library) calls
// these. Each counts and hands the work to the C library's own allocator
// under its second name, so that memory from any of them may be freed or
// resized by any other, as before.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();

        // A power of two and a multiple of the size of a pointer, as the
        // C library itself demands.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void free (void* p)
    {
        __libc_free (p);
    }
}

#endif
