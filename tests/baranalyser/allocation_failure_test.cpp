// Running out of memory at any allocation: creation reports 1 and leaves
// nothing, PreProcess and Process leave as std::bad_alloc, and the analyser
// afterwards answers every query consistently and can run again.

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "BarTestSupport.h"
#include "baranalyser/Quentor.h"
#include "vectorlib/vynfMemory.h"

namespace
{
// Fails the allocation with the given number (counted from arming), once.
struct FailingAllocator
{
    // Allocations still allowed before the one that fails; -1 means disarmed, either never armed
    // or already fired. It is static so that Alloc, installed as a plain function hook, can reach
    // it.
    static inline int countdown = -1;
    // Returns null exactly once, when the countdown reaches 0, and then disarms itself. For
    // example, failAt 2 lets two allocations through and fails the third.
    static void* Alloc(int size, int alignment)
    {
        if (countdown == 0)
        {
            countdown = -1;
            return nullptr;
        }
        if (countdown > 0)
            --countdown;
        return vynfDefaultAlloc(size, alignment);
    }

    VynfMemoryHooks saved;
    // Saves the current hooks before installing Alloc, so the destructor can restore them and the
    // failure is confined to this object's scope.
    explicit FailingAllocator(int failAt)
    {
        saved = vynfMemoryHooks;
        countdown = failAt;
        vynfMemoryHooks.alloc = Alloc;
    }
    ~FailingAllocator()
    {
        vynfMemoryHooks = saved;
        countdown = -1;
    }
    // Only true once the armed allocation has failed. If the run made fewer allocations than
    // failAt, the countdown stays positive, which tells the loops that every allocation index has
    // been covered.
    bool Fired() const { return countdown == -1; }
};

// Every allocation early on, then a spread of later ones: the row-per-entry
// stores make thousands of allocations that fail alike.
int NextFailure(int failAt)
{
    // Gives the sequence 0, 1, …, 40, then 77, 114, and so on.
    return failAt < 40 ? failAt + 1 : failAt + 37;
}

std::vector<bartest::Frame> Sections()
{
    // The value depends on k / 60, so the 240 frames form four blocks of 60 with distinct
    // patterns, plus a small k % 3 wobble. For d = 0, frame 0 gives 0 and frame 60 gives 2.
    std::vector<bartest::Frame> frames(240);
    for (int k = 0; k < 240; ++k)
    {
        for (int d = 0; d < bartest::kDims; ++d)
            frames[static_cast<size_t>(k)].values[d] = static_cast<float>(((k / 60) * 7 + d) % 5) + 0.01f * static_cast<float>(k % 3);
        frames[static_cast<size_t>(k)].time = 0.1f * static_cast<float>(k);
    }
    return frames;
}

TEST(AllocationFailure, CreationReportsMemoryAndLeavesNothing)
{
    // The loop ends on the first index that never fires, that is, once creation completes with
    // every allocation it makes.
    for (int failAt = 0;; failAt = NextFailure(failAt))
    {
        QuentorIf* q = nullptr;
        int code = 0;
        bool fired = false;
        {
            FailingAllocator failing(failAt);
            code = QuentorIf::CreateInstance(&q, 44100.0f, 2);
            // Fired has to be read before the guard's destructor resets countdown to -1, which
            // would make every run look fired.
            fired = failing.Fired();
        }
        if (!fired)
        {
            EXPECT_EQ(code, 0);
            QuentorIf::DestroyInstance(&q);
            break;
        }
        EXPECT_EQ(code, kQuentorErrMemory) << "allocation " << failAt;
        EXPECT_EQ(q, nullptr);
    }
}

TEST(AllocationFailure, ProcessLeavesTheAnalyserConsistent)
{
    const std::vector<bartest::Frame> frames = Sections();
    std::vector<float> times;
    for (int i = 0; i < 90; ++i)
        times.push_back(0.25f * static_cast<float>(i));
    const auto beats = bartest::MakeBeats(times, 8);

    // A run with no failure supplies the jump target the analyser must give again after
    // recovering.
    bartest::Analyser reference;
    ASSERT_EQ(bartest::Restore(reference.q, frames), 0);
    ASSERT_EQ(reference->Process(beats->result), 0);
    const float expectedTarget = reference->GetJumpTargetIndex(3.0f);

    for (int failAt = 0;; failAt = NextFailure(failAt))
    {
        bartest::Analyser a;
        ASSERT_EQ(bartest::Restore(a.q, frames), 0);
        ASSERT_EQ(a->Process(nullptr), 0) << "an earlier result to be replaced";
        bool threw = false;
        bool fired = false;
        {
            FailingAllocator failing(failAt);
            try
            {
                EXPECT_EQ(a->Process(beats->result), 0);
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }
            // Read inside the scope for the same reason as in creation: the destructor disarms the
            // countdown.
            fired = failing.Fired();
        }
        if (!fired)
        {
            EXPECT_FALSE(threw);
            break;
        }
        SCOPED_TRACE(testing::Message() << "allocation " << failAt);
        EXPECT_TRUE(threw);
        // After a failed Process, every query returns its not-ready value rather than data from
        // either run.
        EXPECT_EQ(a->GetPhase(), -1);
        EXPECT_EQ(a->GetJumpTargetIndex(3.0f), -1.0f);
        EXPECT_EQ(a->GetJumpTarget(1.0f, 5.0f), 0.0f);
        EXPECT_EQ(a->GetResult(nullptr), kQuentorErrNotReady);
        ASSERT_EQ(a->Process(beats->result), 0) << "the next run succeeds";
        EXPECT_EQ(a->GetJumpTargetIndex(3.0f), expectedTarget);
    }
}

TEST(AllocationFailure, PreProcessKeepsNoBorrowedBlock)
{
    // 1998 frames arrive normally; the next block brings the 2000th, whose
    // append grows the frame store, and that growth fails.
    const int before = 16384 + 2048 * 1997;
    std::vector<std::vector<float>> s(1, std::vector<float>(static_cast<size_t>(before)));
    for (size_t i = 0; i < s[0].size(); ++i)
        s[0][i] = static_cast<float>(i % 97) * 0.01f;
    bartest::Analyser a(44100.0f, 1);
    // A block length of 1 << 20 delivers the 4,106,240 samples in four PreProcess calls.
    bartest::Feed(a.q, s, 1 << 20);
    std::vector<float> block(10000, 0.1f);
    bool threw = false;
    {
        // failAt 0 fails the very first allocation this PreProcess call makes.
        FailingAllocator failing(0);
        try
        {
            float* ch[1] = {block.data()};
            a->PreProcess(ch, static_cast<int>(block.size()));
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
    // If the analyser still referred to this buffer, the later feeding and FinishPreAnalysis would
    // read these -1 values.
    block.assign(block.size(), -1.0f); // the caller reuses its block
    const int frames = dynamic_cast<const vynquentor::Quentor*>(a.q)->GetFrames().count;
    EXPECT_EQ(frames, 1999) << "frames before the failed append stay";
    std::vector<std::vector<float>> more(1, std::vector<float>(30000, 0.2f));
    // Further input in blocks of 3000 shows that pre-analysis carries on after the failed call.
    bartest::Feed(a.q, more, 3000);
    EXPECT_EQ(a->FinishPreAnalysis(), 0);
    EXPECT_GT(dynamic_cast<const vynquentor::Quentor*>(a.q)->GetFrames().count, frames);
}
} // namespace
