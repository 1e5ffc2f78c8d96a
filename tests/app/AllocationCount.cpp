#include "AllocationCount.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define KESTRIN_SANITIZER_MALLOC_HOOKS 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define KESTRIN_SANITIZER_MALLOC_HOOKS 1
    #endif
#endif

namespace
{
    // The tally of this thread's innermost live counter, or null.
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

// Without a sanitizer, this binary's operator new counts. The library's
// nothrow and array forms call the plain one, its aligned forms the aligned
// one, and every delete form ends in one of the two deletes below, so the
// memory always goes back the way it came.
void* operator new (std::size_t size)
{
    noteAllocation();

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    const auto align = static_cast<std::size_t> (alignment) < sizeof (void*) ? sizeof (void*) : static_cast<std::size_t> (alignment);
    void* p = nullptr;
    if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;

    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop

#endif
