// The aligned allocator and its hooks, and what every factory leaves behind
// when an allocation fails part way.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <set>

#include "level_helpers.h"
#include "tests/vectorlib/failing_memory_hooks.h"

namespace
{
// The ScopedFailingHooks member keeps the failing hooks installed for the whole of each test.
class MemoryHooks : public ::testing::Test
{
protected:
    // Fails allocation 1, 2, ... of make until it succeeds; after every
    // failure make must have thrown std::bad_alloc and left nothing live.
    void FailEveryAllocation(const char* what, const std::function<void()>& make,
                             const std::function<void()>& checkEmpty, const std::function<void()>& release)
    {
        // k is the number of the allocation that is made to fail. The loop ends on the first k at
        // which make finishes before the countdown reaches zero.
        for (int k = 1;; ++k)
        {
            SCOPED_TRACE(std::string(what) + ", allocation " + std::to_string(k) + " fails");
            // This bound stops a factory that never succeeds from looping forever.
            ASSERT_LT(k, 100) << "never succeeded";
            FailingHooks::countdown = k;
            bool threw = false;
            try
            {
                make();
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }
            // A countdown that reached zero means the injected failure fired during make. Any
            // other value means make needed fewer than k allocations and ran to completion.
            const bool failed = FailingHooks::countdown == 0;
            // The countdown is cleared before checkEmpty or release run, so those calls are not
            // failed as well.
            FailingHooks::countdown = 0;
            if (!failed)
            {
                EXPECT_FALSE(threw);
                release();
                // live counts the blocks still outstanding through the hooks, so it must be zero
                // once release has run.
                EXPECT_EQ(FailingHooks::live, 0);
                return;
            }
            EXPECT_TRUE(threw);
            checkEmpty();
            EXPECT_EQ(FailingHooks::live, 0) << "blocks leaked";
        }
    }

    ScopedFailingHooks hooks;
};
} // namespace

TEST(Allocator, DefaultHooksAlignSizeZeroAndRefuseBadRequests)
{
    struct Row
    {
        int size, alignment, expectAlignment;
    };
    // Alignments below 16 are raised to 16, and a size of 0 still yields a distinct non-null
    // block.
    const Row rows[] = {{4, 4, 16}, {100, 16, 16}, {100, 32, 32}, {1, 64, 64}, {0, 4, 16}, {0, 32, 32}};
    std::set<void*> seen;
    for (const Row& row : rows)
    {
        void* p = vynfAllocAligned(row.size, row.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % row.expectAlignment, 0u) << row.size << "/" << row.alignment;
        EXPECT_TRUE(seen.insert(p).second) << "blocks must be unique, even of size 0";
        // Writing the whole requested size touches every byte that was asked for.
        std::memset(p, 0xab, static_cast<size_t>(row.size));
    }
    for (void* p : seen)
        vynfFree(p);
    vynfFree(nullptr);
    vynfDelete(nullptr);

    // A negative size, a non-power-of-two alignment and a zero alignment all throw, while the
    // default hook reports a negative size by returning null.
    EXPECT_THROW(vynfAllocAligned(-1, 16), std::bad_alloc);
    EXPECT_THROW(vynfAllocAligned(16, 3), std::bad_alloc);
    EXPECT_THROW(vynfAllocAligned(16, 0), std::bad_alloc);
    EXPECT_EQ(vynfDefaultAlloc(-5, 16), nullptr);
}

TEST(Allocator, ReallocKeepsTheContents)
{
    char* p = static_cast<char*>(vynfAllocAligned(8, 16));
    std::memcpy(p, "abcdefg", 8);
    // Reallocation through the hook may change the alignment as well as the size, and the first 8
    // bytes, including the terminator, must carry over.
    char* q = static_cast<char*>(vynfMemoryHooks.realloc(p, 64, 32));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 32, 0u);
    EXPECT_STREQ(q, "abcdefg");
    vynfFree(q);
    // A null pointer makes realloc behave as a fresh allocation.
    void* fresh = vynfMemoryHooks.realloc(nullptr, 4, 4);
    EXPECT_NE(fresh, nullptr);
    vynfFree(fresh);
}

TEST(Allocator, AllocSlotAlignsForTheLevelAndRefusesSizesThatOverflow)
{
    for (const LevelCase& lc : RunnableLevels())
    {
        SCOPED_TRACE(lc.name);
        const VynfFunctionTable& t = LevelTable(lc.level);
        // The AVX level aligns to 32 bytes and every other level to 16.
        const unsigned align = lc.level == kVynfLevelAVX ? 32u : 16u;
        for (int n : {0, 1, 3, 1000})
        {
            float* p = t.Alloc(n);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
            // Free takes the address of the pointer and sets it to null.
            t.Free(&p);
            EXPECT_EQ(p, nullptr);
        }
        EXPECT_THROW(t.Alloc(-1), std::bad_alloc);
        // Both counts give a float byte count above INT_MAX: (INT_MAX / 4 + 1) * 4 and 2^29 * 4 =
        // 2^31.
        EXPECT_THROW(t.Alloc(INT_MAX / 4 + 1), std::bad_alloc);
        EXPECT_THROW(t.Alloc(1 << 29), std::bad_alloc);
    }
}

TEST_F(MemoryHooks, CreateFftOfEveryLevelLeavesNothingWhenAnAllocationFails)
{
    for (const LevelCase& lc : RunnableLevels())
    {
        const VynfFunctionTable& t = LevelTable(lc.level);
        // Declared outside the lambdas and captured by reference, so checkEmpty and release see
        // exactly what make left.
        CvynfFFT_If* fft = nullptr;
        FailEveryAllocation(
            lc.name, [&] { t.CreateFft(&fft, 64, 2, CvynfFFT_If::kHann); }, [&] { EXPECT_EQ(fft, nullptr); },
            [&] { EXPECT_EQ(t.DestroyFft(&fft), kVynErrNone); });
    }
}

TEST_F(MemoryHooks, CreateCcfLeavesNothingWhenAnAllocationFails)
{
    // Only the generic table is used, since the cross-correlation slots are generic at every
    // level.
    const VynfFunctionTable& t = LevelTable(kVynfLevelGeneric);
    CvynfCcf_If* ccf = nullptr;
    FailEveryAllocation(
        "CreateCcf", [&] { t.CreateCcf(&ccf, 100, 0); }, [&] { EXPECT_EQ(ccf, nullptr); },
        [&] { EXPECT_EQ(t.DestroyCcf(&ccf), kVynErrNone); });
}

TEST_F(MemoryHooks, RingCreationLeavesNothingWhenAnAllocationFails)
{
    CRingBuffer* ring = nullptr;
    // The same pointer serves both creation variants; DestroyInstance in release leaves it ready
    // for the second pass.
    for (bool cleared : {true, false})
    {
        FailEveryAllocation(
            cleared ? "CreateInstance" : "CreateInstanceUncleared",
            [&] {
                if (cleared)
                    CRingBuffer::CreateInstance(&ring, 100);
                else
                    CRingBuffer::CreateInstanceUncleared(&ring, 100);
            },
            [&] { EXPECT_EQ(ring, nullptr); }, [&] { CRingBuffer::DestroyInstance(&ring); });
    }
}

TEST_F(MemoryHooks, MatrixAllocateLeavesAnEmptyMatrixWhenAnAllocationFails)
{
    CTBuffer<float> floats;
    CTBuffer<int> ints;
    // A generic lambda, so one check serves both element types.
    auto empty = [](auto& m) {
        EXPECT_EQ(m.rows, nullptr);
        EXPECT_EQ(m.aux, nullptr);
        EXPECT_EQ(m.numRows, 0);
        EXPECT_EQ(m.length, 0);
    };
    FailEveryAllocation(
        "CTBuffer<float>", [&] { floats.Allocate(3, 7); }, [&] { empty(floats); }, [&] { floats.Free(); });
    FailEveryAllocation(
        "CTBuffer<int>", [&] { ints.Allocate(4, 2); }, [&] { empty(ints); }, [&] { ints.Free(); });
}
