// Value lists: index checks, entries of the owner's kind clamped like any
// value of the owner, and a rebuild from another list that notifies the
// owner at most once.

#include "StubOwner.h"

#include <gtest/gtest.h>

namespace
{

using kestrinTest::StubOwner;
using vynControllableAPI::ParameterValue;
using vynControllableAPI::ParameterValueList;

// Valid indexes run from 0 to size - 1. Outside them, get returns null and set and removeAt return
// 1. Inside them, set and removeAt return 0.
TEST(ParameterValueList, IndexesOutsideTheListAreRefused)
{
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    auto& list = *owner->getValueList();
    list.addInt(1);
    list.addInt(2);
    const StubOwner::Ptr other = new StubOwner(vynControllableAPI::kindInt);
    // The value that set copies in, so after the loop both entries hold 9.
    other->getValue()->setInt(9);

    struct Case { int index; bool inside; const char* why; };
    const Case cases[] = {
        { -1, false, "a negative index" },
        { 0, true, "the first entry" },
        { 1, true, "the last entry" },
        { 2, false, "the size" },
        { 3, false, "past the size" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(list.get(c.index) != nullptr, c.inside) << "get at " << c.why;
        EXPECT_EQ(list.set(c.index, *other->getValue()), c.inside ? 0 : 1) << "set at " << c.why;
    }
    EXPECT_EQ(list.get(0)->getInt(), 9);

    for (const int outside : { -1, 2, 3 })
        EXPECT_EQ(list.removeAt(outside), 1) << "removeAt " << outside;
    EXPECT_EQ(list.size(), 2);
    // Removing index 0 leaves the former second entry, which also holds 9 after the set loop.
    EXPECT_EQ(list.removeAt(0), 0);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.get(0)->getInt(), 9);

    // remove takes a pointer and returns 1 for a value the list does not hold.
    EXPECT_EQ(list.remove(other->getValue()), 1) << "a value that is not in the list";
    const ParameterValue::Ptr last = list.get(0);
    EXPECT_EQ(list.remove(last.get()), 0);
    EXPECT_EQ(list.size(), 0);
}

// Each added entry is converted to the owner's kind, clamped to its limits, given the choice role
// and tied to the owner.
TEST(ParameterValueList, EntriesTakeTheOwnersKindRoleAndLimits)
{
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    owner->getMaxValue()->setInt(10);
    owner->getDefaultValue()->setInt(4);
    auto& choices = *owner->getChoices();

    const StubOwner::Ptr floatSource = new StubOwner(vynControllableAPI::kindDouble);
    floatSource->getValue()->setDouble(12.7);
    auto* added = choices.add(*floatSource->getValue());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getInt(), 10) << "converted to int and clamped to the maximum";
    EXPECT_EQ(added->getRole(), vynControllableAPI::roleChoice);
    EXPECT_EQ(added->getOwner(), owner.get());

    auto* fromDefault = choices.addNew();
    EXPECT_EQ(fromDefault->getInt(), 4) << "a new entry copies the default";
    EXPECT_EQ(choices.addInt(7), 0);
    EXPECT_EQ(choices.addString("12"), 0);
    EXPECT_EQ(choices.addDouble(2.5), 0);
    EXPECT_EQ(choices.addBool(true), 0);
    // 12.7 rounds to 13 and clamps to 10. addNew copies the default 4. 7 stays 7. "12" parses and
    // clamps to 10. 2.5 rounds half to even to 2. true gives 1.
    const int expected[] = { 10, 4, 7, 10, 2, 1 };
    ASSERT_EQ(choices.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(choices.get(i)->getInt(), expected[i]) << "entry " << i;
    // getArray returns the same array each time, not a copy.
    EXPECT_EQ(&choices.getArray(), &choices.getArray());
    EXPECT_EQ(choices.getArray().size(), 6);
}

TEST(ParameterValueList, ClearAndRemoveNotifyNobody)
{
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    auto& list = *owner->getValueList();
    list.addInt(1);
    list.addInt(2);
    list.addInt(3);
    // Resetting after the adds means only the removals and the clear below are counted.
    owner->resetCounts();
    list.removeAt(1);
    list.remove(list.get(0).get());
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(owner->notifications.load(), 0);
}

TEST(ParameterValueList, CopyFromNotifiesTheOwnerOnceOnlyWhenAnEntryChanged)
{
    // copyFrom compares each copied entry with a fresh zero entry, not with the entry it replaces,
    // and notifies the owner at most once. Shortening the list on its own notifies nobody.
    struct Case { std::vector<int> source; int expectedNotifications; const char* why; };
    const Case cases[] = {
        { { 0, 5 }, 1, "one entry differs from the new entries' zero: one notification" },
        { { 3, 5 }, 1, "two changed entries still notify once" },
        { { 0, 0 }, 0, "all-zero entries notify nobody, although the list got shorter" },
        { {}, 0, "an empty source empties the list silently" },
    };
    for (const auto& c : cases)
    {
        const StubOwner::Ptr source = new StubOwner(vynControllableAPI::kindInt);
        for (const int v : c.source)
            source->getValueList()->addInt(v);

        const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
        auto& list = *owner->getValueList();
        // Starting entries of 7, 8 and 9 are replaced in every case, yet a source of zeros still
        // notifies nobody.
        for (const int v : { 7, 8, 9 })
            list.addInt(v);
        // Captured so the test can check that copyFrom restores the owner's change strategy after
        // swapping it.
        const auto* ownStrategy = owner->getChangeStrategy();
        owner->resetCounts();

        EXPECT_EQ(list.copyFrom(*source->getValueList()), 0) << c.why;
        EXPECT_EQ(owner->notifications.load(), c.expectedNotifications) << c.why;
        EXPECT_EQ(owner->getChangeStrategy(), ownStrategy) << "the owner's strategy is back: " << c.why;
        ASSERT_EQ(list.size(), static_cast<int>(c.source.size())) << c.why;
        for (int i = 0; i < list.size(); ++i)
            EXPECT_EQ(list.get(i)->getInt(), c.source[static_cast<size_t>(i)]) << c.why;
    }
}

TEST(ParameterValueList, CopyFromItselfKeepsTheEntries)
{
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    auto& list = *owner->getValueList();
    list.addInt(3);
    list.addInt(4);
    // A copy from the list itself keeps both entries, 3 and 4.
    EXPECT_EQ(list.copyFrom(list), 0);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.get(1)->getInt(), 4);
}

TEST(ParameterValueList, ReplaceWithAsksTheOwner)
{
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    // A second list made by the owner's type for the same owner and role.
    const ParameterValueList::Ptr replacement =
        owner->getType()->createValueList(owner.get(), vynControllableAPI::roleValueListEntry);
    EXPECT_EQ(owner->getValueList()->replaceWith(replacement.get()), 0);
    // replaceWith passes the request to the owner, which the stub records as a pair of the current
    // list and the replacement.
    ASSERT_EQ(owner->replacedLists.size(), 1u);
    EXPECT_EQ(owner->replacedLists[0].first, owner->getValueList());
    EXPECT_EQ(owner->replacedLists[0].second, replacement.get());
}

} // namespace
