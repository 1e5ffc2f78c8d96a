// Binding of the function table: which level a processor and a sequence of
// caps give, and what a later call may or may not change.

#include <gtest/gtest.h>

#include <vector>

#include "level_helpers.h"

namespace
{
// Every processor feature bit the table below uses, so that with it the cap alone decides which
// level is bound.
constexpr int kAll = kVynfCpuSSE | kVynfCpuSSE2 | kVynfCpuSSE3 | kVynfCpuSSE42 | kVynfCpuAVX;

// Each test starts from the reset state, in which nothing is bound, the level reads -1 and the
// initialised flag is false.
class FunctionTableBinding : public ::testing::Test
{
protected:
    void SetUp() override { vynfResetDispatch(); }
    // Leave the process bound as the static initialisers had it.
    void TearDown() override
    {
        // The reset comes first because a later call never raises the level: without it,
        // vynfInit(-1) could not restore a level higher than one a test had capped to.
        vynfResetDispatch();
        vynfInit(-1);
    }
};

// An empty function whose only use is its address, stored in the Nop slot as a mark that a
// rebinding would overwrite.
void Ignore() {}
} // namespace

TEST_F(FunctionTableBinding, EverySlotIsNullBeforeTheFirstBinding)
{
    // The table is read as a flat array of pointers; the static_assert below ties its size to the
    // slot count, so the loop covers every slot.
    const void* const* slots = reinterpret_cast<const void* const*>(&vynfFunctionTable);
    for (int i = 0; i < kVynfFunctionTableSlots; ++i)
        EXPECT_EQ(slots[i], nullptr) << "slot " << i;
    EXPECT_EQ(vynfDispatchLevel.load(), -1);
    EXPECT_FALSE(vynfDispatchInitialised.load());
    static_assert(sizeof(VynfFunctionTable) == kVynfFunctionTableSlots * sizeof(void*));
}

TEST_F(FunctionTableBinding, FeaturesAndCapSequencesGiveLevels)
{
    struct Row
    {
        int features;
        std::vector<int> caps;
        int level;
        const char* why;
    };
    // Caps are compared against level numbers, and caps 1 and 2 fall to the generic level. Calls
    // in one row apply in order. For example, {-1, 3, -1} with all features binds AVX, then SSE2,
    // and the third call keeps SSE2. The level also needs the SSE2 bit: in the last row, AVX
    // capped at 3 without SSE2 stays generic.
    const Row rows[] = {
        {kAll, {-1}, kVynfLevelAVX, "no cap takes the best"},
        {kAll, {-1, 3}, kVynfLevelSSE2, "a lower cap lowers the level"},
        {kAll, {-1, 3, -1}, kVynfLevelSSE2, "a later call never raises it"},
        {kAll, {1}, kVynfLevelGeneric, "cap 1 names no level"},
        {kAll, {2}, kVynfLevelGeneric, "cap 2 names no level"},
        {kAll, {0}, kVynfLevelGeneric, "cap 0"},
        {kAll, {5}, kVynfLevelSSE4, "cap at SSE4"},
        {kAll, {4}, kVynfLevelSSE3, "cap at SSE3"},
        {kAll, {99}, kVynfLevelAVX, "a cap above every level"},
        {kVynfCpuSSE2 | kVynfCpuSSE3, {-1}, kVynfLevelSSE3, "SSE2 and SSE3 only"},
        {kVynfCpuSSE | kVynfCpuSSE2, {-1}, kVynfLevelSSE2, "SSE2 only"},
        {kVynfCpuSSE2 | kVynfCpuSSE42, {-1}, kVynfLevelSSE4, "SSE4.2 without AVX"},
        {kVynfCpuSSE, {-1}, kVynfLevelGeneric, "SSE alone chooses no level"},
        {0, {-1}, kVynfLevelGeneric, "nothing at all"},
        {kVynfCpuAVX, {3}, kVynfLevelGeneric, "AVX bit but capped below it, no SSE2 bit"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.why);
        // Reset per row, so that a level lowered by an earlier row does not carry over.
        vynfResetDispatch();
        for (int cap : row.caps)
            vynfInitWithFeatures(cap, row.features);
        EXPECT_EQ(vynfDispatchLevel.load(), row.level);
        EXPECT_TRUE(vynfDispatchInitialised.load());
        // Three representative slots are compared against the table of the chosen level.
        const VynfFunctionTable& want = *vynfGetLevelTable(row.level);
        EXPECT_EQ(vynfFunctionTable.Add_I, want.Add_I);
        EXPECT_EQ(vynfFunctionTable.CreateFft, want.CreateFft);
        EXPECT_EQ(vynfFunctionTable.Alloc, want.Alloc);
        // The cross-correlation slots stay generic at every level.
        EXPECT_EQ(vynfFunctionTable.CreateCcf, vynfGetLevelTable(kVynfLevelGeneric)->CreateCcf);
        EXPECT_EQ(vynfFunctionTable.DestroyCcf, vynfGetLevelTable(kVynfLevelGeneric)->DestroyCcf);
    }
}

TEST_F(FunctionTableBinding, ASecondCallThatNeedsNoChangeWritesNothing)
{
    vynfInitWithFeatures(-1, kAll);
    vynfFunctionTable.Nop = Ignore; // a mark that a rebinding would overwrite
    // Neither repeated uncapped calls nor a cap equal to the bound AVX level changes anything, so
    // the mark must survive all three calls.
    vynfInitWithFeatures(-1, kAll);
    vynfInit(-1);
    vynfInit(kVynfLevelAVX);
    EXPECT_EQ(vynfFunctionTable.Nop, Ignore);
    // Capping at SSE2 lowers the level, and that rebinding rewrites every slot, Nop included.
    vynfInitWithFeatures(kVynfLevelSSE2, kAll);
    EXPECT_NE(vynfFunctionTable.Nop, Ignore);
}

TEST_F(FunctionTableBinding, ThisProcessorBindsALevelItCanRunAndLevelTablesAreComplete)
{
    const int features = vynfGetCpuFeatures();
    EXPECT_NE(features & kVynfCpuSSE2, 0) << "every x86-64 processor has SSE2";
    vynfInit(-1);
    EXPECT_GE(vynfDispatchLevel.load(), kVynfLevelSSE2);
    // The tables of levels 0, 3, 4, 5 and 6 are only read here, never called, so all of them must
    // be complete even on a processor that cannot run every level.
    for (int level : {0, 3, 4, 5, 6})
    {
        const void* const* slots = reinterpret_cast<const void* const*>(vynfGetLevelTable(level));
        for (int i = 0; i < kVynfFunctionTableSlots; ++i)
            EXPECT_NE(slots[i], nullptr) << "level " << level << " slot " << i;
    }
    // Levels 1 and 7 have no table.
    EXPECT_EQ(vynfGetLevelTable(1), nullptr);
    EXPECT_EQ(vynfGetLevelTable(7), nullptr);
    EXPECT_EQ(vynfAbs(-2.5f), 2.5f);
    EXPECT_EQ(vynfAbs(3.0f), 3.0f);
}

// A plain test outside the fixture. The binding it checks is present even when it runs after
// fixture tests, because their TearDown rebinds with no cap.
TEST(FunctionTable, IncludingTheLibraryBindsTheTableBeforeMain)
{
    // vynf.h binds during static initialisation of this file.
    EXPECT_TRUE(vynfDispatchInitialised.load());
    EXPECT_GE(vynfDispatchLevel.load(), kVynfLevelSSE2);
    EXPECT_NE(vynfFunctionTable.Alloc, nullptr);
}
