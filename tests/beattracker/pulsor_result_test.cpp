// The beat result and the GetResult that every engine shares: field rules,
// the beat array and its allocation, and the copy from an engine (here a stub
// whose beats and answers the test sets).

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "beattracker/CPulsorResult.h"
#include "beattracker/CPulsorResultIf.h"
#include "beattracker/CPulsor_If.h"
#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfMemory.h"

namespace
{

struct ResultHolder
{
    CPulsorResultIf* result = nullptr;
    // EXPECT_TRUE records a failed CreateInstance without ending the test, and the destructor
    // hands the same pointer back to DestroyInstance, so each test gets a result for its own scope
    // and can call it through operator-> as r->.
    ResultHolder() { EXPECT_TRUE(CPulsorResultIf::CreateInstance(&result)); }
    ~ResultHolder() { CPulsorResultIf::DestroyInstance(&result); }
    CPulsorResultIf* operator->() const { return result; }
};

// Counts the allocator's blocks and can refuse the n-th allocation.
struct CountingHooks
{
    // The counters and failAt are static because the hooks are captureless lambdas stored in a
    // table, and only such lambdas convert to the plain function pointers the table takes. Each
    // constructor sets all three back to their start values.
    static inline int allocations = 0;
    static inline int frees = 0;
    static inline int failAt = -1; // allocation number that returns null
    // The default member initializer runs before the constructor body swaps in the counting hooks,
    // so saved holds the previous table and the destructor can put it back for later tests.
    VynfMemoryHooks saved = vynfMemoryHooks;

    CountingHooks()
    {
        allocations = 0;
        frees = 0;
        failAt = -1;
        vynfMemoryHooks.alloc = [](int size, int alignment) -> void* {
            // The post-increment compares the count before this call, so failAt counts from 0, and
            // a refused call still advances allocations. With 3 allocations done and failAt set to
            // 4, the next call (number 3) succeeds and the one after it (number 4) is refused.
            if (allocations++ == failAt)
                return nullptr;
            return vynfDefaultAlloc(size, alignment);
        };
        vynfMemoryHooks.free = [](void* p) {
            // Only non-null pointers are counted, so a free of nullptr does not raise the count
            // the test compares against allocations.
            if (p != nullptr)
                ++frees;
            vynfDefaultFree(p);
        };
    }
    ~CountingHooks() { vynfMemoryHooks = saved; }
};

TEST(PulsorResult, FreshResultAndFieldRules)
{
    ResultHolder r;
    EXPECT_EQ(r->GetNumBeats(), 0);
    EXPECT_EQ(r->GetTempo(), 0.0f);
    EXPECT_EQ(r->GetBeatsPerBar(), 0);
    EXPECT_EQ(r->GetDownbeatOffset(), 0);
    // With no beat array, GetBeat answers 0 rather than failing.
    EXPECT_EQ(r->GetBeat(0, 0), 0.0f);

    struct Case
    {
        const char* what;
        bool (*set)(CPulsorResultIf&);
        bool expected;
        float tempo;
        int beatsPerBar;
        int offset;
    };
    // Every case starts from a result set to 90, 8 and 2, so a refused setter shows up as all
    // three fields keeping those values, and an accepted one changes just its own field.
    const std::vector<Case> cases = {
        {"tempo 0 is refused", [](CPulsorResultIf& x) { return x.SetTempo(0.0f); }, false, 90.0f, 8, 2},
        {"a negative tempo is refused", [](CPulsorResultIf& x) { return x.SetTempo(-3.0f); }, false, 90.0f, 8, 2},
        {"a NaN tempo is refused", [](CPulsorResultIf& x) { return x.SetTempo(std::nanf("")); }, false, 90.0f, 8, 2},
        {"a positive tempo is kept", [](CPulsorResultIf& x) { return x.SetTempo(121.5f); }, true, 121.5f, 8, 2},
        {"zero beats per bar is allowed", [](CPulsorResultIf& x) { return x.SetBeatsPerBar(0); }, true, 90.0f, 0, 2},
        {"negative beats per bar are refused", [](CPulsorResultIf& x) { return x.SetBeatsPerBar(-1); }, false, 90.0f, 8, 2},
        {"offset 0 is allowed", [](CPulsorResultIf& x) { return x.SetDownbeatOffset(0); }, true, 90.0f, 8, 0},
        {"a negative offset is refused", [](CPulsorResultIf& x) { return x.SetDownbeatOffset(-1); }, false, 90.0f, 8, 2},
    };
    for (const Case& c : cases)
    {
        // A new result for each case keeps one case's setter from affecting the next.
        ResultHolder x;
        x->SetTempo(90.0f);
        x->SetBeatsPerBar(8);
        x->SetDownbeatOffset(2);
        EXPECT_EQ(c.set(*x.result), c.expected) << c.what;
        EXPECT_EQ(x->GetTempo(), c.tempo) << c.what;
        EXPECT_EQ(x->GetBeatsPerBar(), c.beatsPerBar) << c.what;
        EXPECT_EQ(x->GetDownbeatOffset(), c.offset) << c.what;
    }
}

TEST(PulsorResult, BeatArrayBounds)
{
    ResultHolder r;
    // SetBeat fails until AllocBeats has made an array.
    EXPECT_FALSE(r->SetBeat(0, 1.0f, 2.0f, 3.0f)); // no array yet
    EXPECT_FALSE(r->AllocBeats(0));
    EXPECT_EQ(r->GetNumBeats(), 0);
    ASSERT_TRUE(r->AllocBeats(5));
    EXPECT_EQ(r->GetNumBeats(), 5);
    EXPECT_TRUE(r->SetBeat(4, 1.5f, 120.0f, 0.7f));
    EXPECT_FALSE(r->SetBeat(5, 1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(r->SetBeat(-1, 1.0f, 2.0f, 3.0f));

    struct Case
    {
        int index;
        int field;
        float expected;
    };
    // Fields 0 to 2 read back the three values given to SetBeat. A field or index outside the
    // array, such as field 3, field -1, index 5 or index -1, reads as 0.
    for (const Case c : std::vector<Case>{{4, 0, 1.5f}, {4, 1, 120.0f}, {4, 2, 0.7f}, {4, 3, 0.0f}, {4, -1, 0.0f},
                                          {5, 0, 0.0f}, {-1, 0, 0.0f}})
        EXPECT_EQ(r->GetBeat(c.index, c.field), c.expected) << c.index << "/" << c.field;

    // Refused sizes keep the array.
    EXPECT_FALSE(r->AllocBeats(0));
    EXPECT_FALSE(r->AllocBeats(-4));
    // INT_MAX / 12 + 1 is the smallest count whose product with 12 no longer fits in an int. Like
    // 0 and -4, it is refused without touching the five beats.
    EXPECT_FALSE(r->AllocBeats(INT_MAX / 12 + 1));
    EXPECT_EQ(r->GetNumBeats(), 5);
    EXPECT_EQ(r->GetBeat(4, 0), 1.5f);

    EXPECT_TRUE(r->Reset());
    EXPECT_EQ(r->GetNumBeats(), 0);
    EXPECT_EQ(r->GetBeat(4, 0), 0.0f);
}

TEST(PulsorResult, MemoryComesFromTheVectorAllocatorAndFailuresKeepTheArray)
{
    {
        CountingHooks hooks;
        CPulsorResultIf* r = nullptr;
        ASSERT_TRUE(CPulsorResultIf::CreateInstance(&r));
        // Creating the result itself takes one block from the hooks.
        EXPECT_EQ(CountingHooks::allocations, 1);
        ASSERT_TRUE(r->AllocBeats(3));
        EXPECT_EQ(CountingHooks::allocations, 3); // header and entries
        r->SetBeat(0, 0.25f, 100.0f, 1.0f);

        // The entries cannot be had: the new header is released, the old array stays.
        CountingHooks::failAt = CountingHooks::allocations + 1;
        // The refused block reaches the caller as std::bad_alloc. By then the new header exists,
        // and the one free counted is that header.
        EXPECT_THROW(r->AllocBeats(10), std::bad_alloc);
        EXPECT_EQ(CountingHooks::frees, 1);
        EXPECT_EQ(r->GetNumBeats(), 3);
        EXPECT_EQ(r->GetBeat(0, 0), 0.25f);

        // Replacing the array frees the old entries and header.
        CountingHooks::failAt = -1;
        ASSERT_TRUE(r->AllocBeats(2));
        // Three frees: the header released after the refusal, then the old entries and the old
        // header.
        EXPECT_EQ(CountingHooks::frees, 3);
        EXPECT_TRUE(CPulsorResultIf::DestroyInstance(&r));
        EXPECT_EQ(r, nullptr);
        // Traced: 7 allocations (the instance 1, the first array 2, the refused attempt 2, the
        // second array 2) and 6 frees. Only the refused call never got a block.
        EXPECT_EQ(CountingHooks::frees, CountingHooks::allocations - 1); // all but the refused one
    }
    CPulsorResultIf* none = nullptr;
    EXPECT_FALSE(CPulsorResultIf::CreateInstance(nullptr));
    EXPECT_FALSE(CPulsorResultIf::DestroyInstance(nullptr));
    // Both a null address and an address holding a null instance are refused.
    EXPECT_FALSE(CPulsorResultIf::DestroyInstance(&none));
}

// An engine whose answers the test sets; it records the order of the calls
// that GetResult makes.
class StubEngine : public CPulsor_If
{
public:
    std::vector<PulsorBeat> beats;
    float averageTempo = 0.0f;
    // Nonzero defaults make it visible when GetResult copies the meter and the offset.
    int beatsPerBar = 8;
    int downbeatOffset = 3;
    int sampleRate = 44100;
    // The index that GetBeat refuses even though GetNumBeats counted it. -1 matches no index.
    int failingBeat = -1;
    std::vector<std::string> calls;
    std::vector<int> listsAsked;

    int Reset() override { return 0; }
    int PreProcess(const float* const*, int) override { return 0; }
    int FinishPreAnalysis(bool) override { return 0; }
    bool IsTempoAvailable() override { return averageTempo > 0.0f; }
    float GetTempo() override { return averageTempo; }
    int GetPreAnalysisData(const BeatMark**, int*, const float**, int*, float*, int*, int*) override { return 0; }
    int SetPreAnalysisData(const BeatMark*, int, const float*, int, float, int, int) override { return 0; }
    float GetRawTempo() override { return averageTempo; }
    int SetTempo(float) override { return 0; }
    int TrackBeats(float, int, bool, bool) override { return 0; }
    int GetNumBeats(int list) override
    {
        calls.push_back("count");
        listsAsked.push_back(list);
        return static_cast<int>(beats.size());
    }
    float GetAverageTempo(int) override
    {
        calls.push_back("tempo");
        return averageTempo;
    }
    int GetBeatsPerBar(int) override
    {
        calls.push_back("meter");
        return beatsPerBar;
    }
    int GetDownbeatOffset(int beatsPerBarAsked, int) override
    {
        // The name recorded depends on the argument, so the order check in the test also confirms
        // that GetResult passes 0 for beatsPerBarAsked.
        calls.push_back(beatsPerBarAsked == 0 ? "offset" : "offset?");
        return downbeatOffset;
    }
    int GetBeat(PulsorBeat* out, int index, int) override
    {
        if (index == failingBeat || index < 0 || index >= static_cast<int>(beats.size()) || out == nullptr)
            return kVynErrInvalidArgument;
        *out = beats[static_cast<size_t>(index)];
        return 0;
    }
    void SetPreferFourBeatMeter(bool) override {}
    // GetResult passes the stub's sampleRate to FillResult, so a test can change the rate that
    // positions are divided by.
    int GetResult(CPulsorResultIf* result, int list) override { return FillResult(result, list, sampleRate); }
};

TEST(PulsorResult, GetResultCopiesTheEngineInItsOrder)
{
    StubEngine engine;
    // Positions are in samples; 88200 / 44100 gives the 2.0 seconds checked further down.
    engine.beats = {{0, 120.0f, 0.5f}, {1, 121.0f, 0.6f}, {22050, 119.0f, 0.7f}, {88200, 120.0f, 0.8f}};
    engine.averageTempo = 120.25f;
    ResultHolder r;
    ASSERT_EQ(engine.GetResult(r.result, 0), 0);
    // The count comes first, then the offset, tempo and meter.
    const std::vector<std::string> expected = {"count", "offset", "tempo", "meter"};
    EXPECT_EQ(engine.calls, expected);
    EXPECT_EQ(r->GetTempo(), 120.25f);
    EXPECT_EQ(r->GetBeatsPerBar(), 8);
    EXPECT_EQ(r->GetDownbeatOffset(), 3);
    ASSERT_EQ(r->GetNumBeats(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const PulsorBeat& b = engine.beats[static_cast<size_t>(i)];
        // Field 0 is the position divided by the engine's sample rate.
        EXPECT_EQ(r->GetBeat(i, 0), static_cast<float>(b.position) / 44100.0f) << i;
        EXPECT_EQ(r->GetBeat(i, 1), b.tempo) << i;
        EXPECT_EQ(r->GetBeat(i, 2), b.value) << i;
    }
    EXPECT_EQ(r->GetBeat(3, 0), 2.0f);

    // A list other than 0 or 1 is read as list 0.
    engine.listsAsked.clear();
    // listsAsked is cleared first, so it holds only the list argument of this call.
    engine.GetResult(r.result, 7);
    EXPECT_EQ(engine.listsAsked, std::vector<int>{0});
    // A null result gives kVynErrInvalidArgument.
    EXPECT_EQ(engine.GetResult(nullptr, 0), kVynErrInvalidArgument);
}

TEST(PulsorResult, GetResultNeverLeavesStaleBeats)
{
    StubEngine engine;
    engine.beats = {{100, 120.0f, 0.5f}, {200, 120.0f, 0.5f}};
    engine.averageTempo = 120.0f;
    ResultHolder r;
    ASSERT_EQ(engine.GetResult(r.result, 0), 0);
    ASSERT_EQ(r->GetNumBeats(), 2);

    // An empty list and no tempo: the result empties instead of keeping the old beats.
    engine.beats.clear();
    engine.averageTempo = 0.0f;
    engine.beatsPerBar = 0;
    // The engine reports no tempo and an offset of -1, but the result ends up with 0 for both
    // rather than keeping 120 and 3.
    engine.downbeatOffset = -1;
    EXPECT_EQ(engine.GetResult(r.result, 0), 0);
    EXPECT_EQ(r->GetNumBeats(), 0);
    EXPECT_EQ(r->GetTempo(), 0.0f);
    EXPECT_EQ(r->GetBeatsPerBar(), 0);
    EXPECT_EQ(r->GetDownbeatOffset(), 0);

    // An engine that cannot hand out a beat it counted: its code, and an empty result.
    engine.beats = {{100, 120.0f, 0.5f}, {200, 120.0f, 0.5f}};
    engine.averageTempo = 120.0f;
    // Beat 0 copies and beat 1 fails. The beat copied before the failure is not kept either.
    engine.failingBeat = 1;
    EXPECT_EQ(engine.GetResult(r.result, 0), kVynErrInvalidArgument);
    EXPECT_EQ(r->GetNumBeats(), 0);
    EXPECT_EQ(r->GetTempo(), 0.0f);

    // A sample rate that cannot divide positions is refused.
    engine.failingBeat = -1;
    // A rate of 0 would divide positions by zero and is refused with kVynErrInvalidArgument.
    engine.sampleRate = 0;
    EXPECT_EQ(engine.GetResult(r.result, 0), kVynErrInvalidArgument);
}

} // namespace
