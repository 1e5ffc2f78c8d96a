// Mark lists: growth, insertion, trimming, copying, the two searches the
// hypothesis tracker relies on, and the onset list's threshold view.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "beattracker/CBeatMarks.h"
#include "beattracker/COnsetMarks.h"
#include "beattracker/PulsorParts.h"
#include "vectorlib/vynfErrors.h"

namespace
{

// Each mark i gets the value i + 0.5, so the values differ from the positions and from the -1 that
// out-of-range reads return. For example, {10, 20, 30} gets the values 0.5, 1.5 and 2.5. No
// Allocate call comes first, so AddMark must create the block itself.
std::unique_ptr<CBeatMarks> ListOf(const std::vector<int>& positions)
{
    auto list = std::make_unique<CBeatMarks>();
    for (size_t i = 0; i < positions.size(); ++i)
        list->AddMark(positions[i], static_cast<float>(i) + 0.5f);
    return list;
}

// Positions reads by index through the interface, so comparing it with an expected vector checks
// the order as well as the contents.
std::vector<int> Positions(const CBeatMarksIf& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.GetNumMarks(); ++i)
        out.push_back(list.GetPosition(i));
    return out;
}

TEST(BeatMarks, FreshListReportsNothingAndOutOfRangeReadsGiveMinusOne)
{
    CBeatMarksIf* list = nullptr;
    ASSERT_EQ(CBeatMarks::CreateInstance(&list), kVynErrNone);
    ASSERT_NE(list, nullptr);
    // The pointer starts non-null so that the check below proves GetMarks writes nullptr when no
    // block exists, rather than leaving the pointer as it was.
    BeatMark* block = reinterpret_cast<BeatMark*>(1);
    EXPECT_EQ(list->GetMarks(&block), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(list->GetNumMarks(), 0);
    EXPECT_EQ(list->GetLastPosition(), -1);
    EXPECT_EQ(list->GetPosition(0), -1);
    EXPECT_FLOAT_EQ(list->GetValue(0), -1.0f);
    EXPECT_EQ(list->SetValue(0, 1.0f), kVynErrInvalidArgument);
    // RemoveLast on an empty list reports success and the count stays at 0.
    EXPECT_EQ(list->RemoveLast(), kVynErrNone);
    EXPECT_EQ(list->GetNumMarks(), 0);
    EXPECT_EQ(DeleteInstance(list), kVynErrNone);
    // A null out-pointer is refused before anything is created.
    EXPECT_EQ(CBeatMarks::CreateInstance(nullptr), kVynErrInvalidArgument);
}

TEST(BeatMarks, AllocateOnceThenGrowOneRecordAtATimeKeepingTheContents)
{
    CBeatMarks list;
    // Allocate refuses a negative size and succeeds only once: the second call fails with a
    // wrong-state error even though it asks for more room.
    EXPECT_EQ(list.Allocate(-1), kVynErrInvalidArgument);
    ASSERT_EQ(list.Allocate(2), kVynErrNone);
    EXPECT_EQ(list.Allocate(4), kVynErrWrongState);
    BeatMark* block = nullptr;
    EXPECT_EQ(list.GetMarks(&block), 2); // the capacity, not the count
    EXPECT_EQ(list.GetNumMarks(), 0);
    // Five adds into a capacity of two force growth, and the later GetMarks shows a capacity of
    // exactly 5, so the block grows to fit each new record.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(list.AddMark(100 * i, 0.1f * i, 2.0f, 3.0f), kVynErrNone);
    EXPECT_EQ(list.GetMarks(&block), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(block[i].position, 100 * i);
        EXPECT_FLOAT_EQ(block[i].value, 0.1f * i);
        EXPECT_FLOAT_EQ(block[i].value2, 2.0f);
        EXPECT_FLOAT_EQ(block[i].value3, 3.0f);
    }
    // The two-argument AddMark leaves value2 and value3 at zero.
    list.AddMark(600, 0.7f);
    list.GetMarks(&block);
    EXPECT_FLOAT_EQ(block[5].value2, 0.0f);
    EXPECT_FLOAT_EQ(block[5].value3, 0.0f);
    EXPECT_EQ(list.GetLastPosition(), 600);

    // Clear zero-fills every record of the block and empties the list.
    EXPECT_EQ(list.Clear(), kVynErrNone);
    EXPECT_EQ(list.GetNumMarks(), 0);
    // After Clear, GetMarks still returns the capacity rather than the count, so this loop walks
    // the whole block and not only the records that were in use.
    const int capacity = list.GetMarks(&block);
    for (int i = 0; i < capacity; ++i)
        EXPECT_EQ(block[i].position, 0);
}

TEST(BeatMarks, InsertKeepLastAndCopyFromRefuseIndicesOutsideTheList)
{
    // Each case runs on a fresh {10, 20, 30} list. The after field holds the expected positions
    // for every result, so a refused call is also checked to leave the list unchanged.
    struct Case
    {
        const char* what;
        int (*op)(CBeatMarks&);
        int expected;
        std::vector<int> after;
    };
    const std::vector<Case> cases = {
        {"insert at count appends", [](CBeatMarks& l) { return l.InsertMark(3, 40, 1, 0, 0); }, 0, {10, 20, 30, 40}},
        {"insert at 0 goes in front", [](CBeatMarks& l) { return l.InsertMark(0, 5, 1, 0, 0); }, 0, {5, 10, 20, 30}},
        {"insert in the middle", [](CBeatMarks& l) { return l.InsertMark(1, 15, 1, 0, 0); }, 0, {10, 15, 20, 30}},
        {"insert before -1 is refused", [](CBeatMarks& l) { return l.InsertMark(-1, 5, 1, 0, 0); }, kVynErrInvalidArgument, {10, 20, 30}},
        {"insert past count is refused", [](CBeatMarks& l) { return l.InsertMark(4, 5, 1, 0, 0); }, kVynErrInvalidArgument, {10, 20, 30}},
        {"keep the last two, in order", [](CBeatMarks& l) { return l.KeepLast(2); }, 0, {20, 30}},
        {"keep all", [](CBeatMarks& l) { return l.KeepLast(3); }, 0, {10, 20, 30}},
        {"keep none", [](CBeatMarks& l) { return l.KeepLast(0); }, 0, {}},
        {"keep more than there are is refused", [](CBeatMarks& l) { return l.KeepLast(4); }, kVynErrInvalidArgument, {10, 20, 30}},
        {"keep a negative count is refused", [](CBeatMarks& l) { return l.KeepLast(-1); }, kVynErrInvalidArgument, {10, 20, 30}},
        {"copy from null is refused", [](CBeatMarks& l) { return l.CopyFrom(nullptr, 2); }, kVynErrInvalidArgument, {10, 20, 30}},
        {"copy of a negative count is refused", [](CBeatMarks& l) {
             // The source is non-null and has one record, so the refusal below comes from the
             // negative count alone.
             const BeatMark m[1] = {{1, 1, 0, 0}};
             return l.CopyFrom(m, -1);
         }, kVynErrInvalidArgument, {10, 20, 30}},
        {"copy replaces the contents", [](CBeatMarks& l) {
             const BeatMark m[2] = {{7, 1, 0, 0}, {8, 1, 0, 0}};
             return l.CopyFrom(m, 2);
         }, 0, {7, 8}},
        {"copy of nothing empties", [](CBeatMarks& l) { return l.CopyFrom(nullptr, 0); }, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto list = ListOf({10, 20, 30});
        EXPECT_EQ(c.op(*list), c.expected);
        EXPECT_EQ(Positions(*list), c.after);
    }
}

TEST(BeatMarks, CopyFromIntoAnEmptyListMakesItsBlock)
{
    // value2 and value3 are set to 2 and 3 so the checks below show that all four fields of each
    // record are carried over.
    const BeatMark source[3] = {{1, 0.1f, 2, 3}, {2, 0.2f, 2, 3}, {3, 0.3f, 2, 3}};
    CBeatMarks list;
    ASSERT_EQ(list.CopyFrom(source, 3), kVynErrNone);
    BeatMark* block = nullptr;
    EXPECT_EQ(list.GetMarks(&block), 3);
    EXPECT_EQ(list.Allocate(8), kVynErrWrongState); // the copy made the block
    EXPECT_FLOAT_EQ(list.GetValue(2), 0.3f);
    EXPECT_FLOAT_EQ(block[1].value3, 3.0f);
}

TEST(BeatMarks, GetIntervalAndFindNearestFollowTheTrackersRules)
{
    // Four marks spaced 100 apart give the three intervals and the nearest-mark cases below.
    const auto list = ListOf({100, 200, 300, 400});
    struct IntervalCase
    {
        int i;
        int expected;
    };
    // GetInterval(i) is the gap from mark i to mark i + 1, so it exists only for indices 0 to 2.
    // The last index and any index outside the list give -1.
    for (const IntervalCase c : std::vector<IntervalCase>{{0, 100}, {2, 100}, {3, -1}, {-1, -1}, {99, -1}})
        EXPECT_EQ(list->GetInterval(c.i), c.expected) << "interval " << c.i;

    struct NearestCase
    {
        const char* what;
        int from;
        int target;
        int expected;
    };
    // FindNearest walks forward from `from`. A target of 240 lies 40 from mark 1 (200) and 60 from
    // mark 2 (300), so it gives 1. A target of 250 lies 50 from each, and the tie goes to the
    // later mark, 2. A target at or past the last mark, or a `from` outside 0 to count - 2, gives
    // -1.
    const std::vector<NearestCase> cases = {
        {"exact hit", 0, 300, 2},
        {"nearer to the earlier mark", 0, 240, 1},
        {"equal distances move on to the later mark", 0, 250, 2},
        {"a target before the first mark gives the first", 0, 50, 0},
        {"the walk starts at from, never before it", 2, 100, 2},
        {"a target near the last mark but before it", 0, 390, 3},
        {"a target past the last mark gives -1", 0, 450, -1},
        {"a target equal to the last mark gives -1", 0, 400, -1},
        {"from at count - 1 gives -1", 3, 400, -1},
        {"from past the list gives -1", 7, 100, -1},
        {"a negative from gives -1", -1, 100, -1},
    };
    for (const NearestCase& c : cases)
        EXPECT_EQ(list->FindNearest(c.from, c.target), c.expected) << c.what;
}

TEST(OnsetMarks, ThresholdViewShowsOnlyStrongMarksWhileValuesReadTheFullList)
{
    COnsetMarks list;
    list.Allocate(8);
    const float values[5] = {0.2f, 0.6f, 0.5f, 0.9f, 0.5f};
    for (int i = 0; i < 5; ++i)
        list.AddMark(1000 * (i + 1), values[i]);

    // Of the values 0.2, 0.6, 0.5, 0.9 and 0.5, only 0.6 at 2000 and 0.9 at 4000 pass, so view
    // indices 0 and 1 map to those marks and view index 2 is out of range.
    EXPECT_EQ(list.SetThreshold(0.5f), kVynErrNone);
    EXPECT_TRUE(list.IsThresholdActive());
    EXPECT_EQ(list.GetNumMarks(), 2); // only values strictly above 0.5
    EXPECT_EQ(list.GetPosition(0), 2000);
    EXPECT_EQ(list.GetPosition(1), 4000);
    EXPECT_EQ(list.GetPosition(2), -1);
    EXPECT_FLOAT_EQ(list.GetValue(0), 0.2f); // the full list
    EXPECT_FLOAT_EQ(list.GetValue(4), 0.5f);
    // GetLastPosition also reads the full list: 5000 is returned even though its value of 0.5 kept
    // it out of the view.
    EXPECT_EQ(list.GetLastPosition(), 5000);

    // Changing the list drops the view, whose indices would be stale.
    EXPECT_EQ(list.KeepLast(3), kVynErrNone);
    EXPECT_FALSE(list.IsThresholdActive());
    EXPECT_EQ(list.GetNumMarks(), 3);
    // The three remaining values, 0.5, 0.9 and 0.5, all exceed 0, so a count of 3 is expected
    // whether or not a view is active.
    list.SetThreshold(0.0f);
    EXPECT_EQ(list.GetNumMarks(), 3);
    list.Clear();
    EXPECT_FALSE(list.IsThresholdActive());
    EXPECT_EQ(list.GetNumMarks(), 0);

    // Restoring stored onsets drops the view too; a refused copy keeps it.
    const BeatMark stored[2] = {{100, 0.9f, 0, 0}, {200, 0.1f, 0, 0}};
    list.CopyFrom(stored, 2);
    list.SetThreshold(0.5f);
    EXPECT_EQ(list.CopyFrom(nullptr, 1), kVynErrInvalidArgument);
    // With the threshold at 0.5, only the 0.9 mark at 100 passes, so a count of 1 shows that the
    // view survived the refused copy.
    EXPECT_EQ(list.GetNumMarks(), 1);
    EXPECT_EQ(list.CopyFrom(stored, 2), kVynErrNone);
    EXPECT_FALSE(list.IsThresholdActive());
    EXPECT_EQ(list.GetNumMarks(), 2);
}

TEST(PulsorParts, DestroyInstanceClearsThePointerAndRefusesNull)
{
    CBeatMarksIf* list = nullptr;
    // DestroyInstance refuses a pointer that holds no instance as well as a null
    // pointer-to-pointer.
    EXPECT_EQ(DestroyInstance(&list), kVynErrInvalidArgument);
    // The template argument must be written out because nullptr gives no type from which T can be
    // deduced.
    EXPECT_EQ(DestroyInstance<CBeatMarksIf>(nullptr), kVynErrInvalidArgument);
    CBeatMarks::CreateInstance(&list);
    EXPECT_EQ(DestroyInstance(&list), kVynErrNone);
    EXPECT_EQ(list, nullptr);
    // Unlike DestroyInstance, DeleteInstance accepts null and reports success.
    EXPECT_EQ(DeleteInstance<CBeatMarksIf>(nullptr), kVynErrNone);
}

} // namespace
