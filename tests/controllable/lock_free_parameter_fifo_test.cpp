/*
 * Checks the bounded queue of parameter pointers: how many entries it takes, what it answers and
 * prints once full, that it hands entries back in push order, and how withdrawn entries leave null
 * slots behind. The pointers are made-up addresses that are never followed. Each test empties the
 * queue by popping until pop answers false.
 */
#include "ParameterTestSupport.h"

#include "controllable/lib/LockFreeParameterFifo.h"

#include <gtest/gtest.h>

#include <cstdint>

using kestrinTest::CerrCapture;
using vynControllableAPI::Parameter;
using vynControllableLib::LockFreeParameterFifo;

namespace
{
// The queue never dereferences its entries, so any distinct address will do.
Parameter* fakeParameter(std::uintptr_t n)
{
    // Starting n at 1 keeps every address non-null and distinct, so a null in a drained list can
    // only be a withdrawn entry.
    return reinterpret_cast<Parameter*>(n * 16);
}

// Nulls are kept in the result, so a withdrawn entry still shows up at its place in the order.
std::vector<Parameter*> drainAll(LockFreeParameterFifo& fifo)
{
    std::vector<Parameter*> out;
    Parameter* entry = nullptr;
    while (fifo.pop(entry))
        out.push_back(entry);
    return out;
}
} // namespace

TEST(LockFreeParameterFifo, HoldsAtMost65535EntriesAndReportsTheOverrunWithFreeSpaceOne)
{
    auto fifo = std::make_unique<LockFreeParameterFifo>();
    // Capturing starts before the first push, so any text seen afterwards comes from this test's
    // pushes.
    CerrCapture cerr;

    // The message names 65536 slots with one free, yet the next push fails, so the queue holds one
    // entry fewer than its slot count.
    for (int i = 1; i <= 65535; ++i)
        ASSERT_TRUE(fifo->push(fakeParameter(static_cast<std::uintptr_t>(i)))) << "push " << i;
    EXPECT_EQ(cerr.text(), "");

    EXPECT_FALSE(fifo->push(fakeParameter(99999)));
    EXPECT_EQ(cerr.text(), "overrun in LockFreeParameterFifo, freespace is 1/65536\n");

    // One line per lost update.
    EXPECT_FALSE(fifo->push(fakeParameter(99998)));
    EXPECT_EQ(cerr.text(), "overrun in LockFreeParameterFifo, freespace is 1/65536\n"
                           "overrun in LockFreeParameterFifo, freespace is 1/65536\n");

    // All 65535 entries survive the overrun and come back oldest first.
    const auto drained = drainAll(*fifo);
    ASSERT_EQ(drained.size(), 65535u);
    EXPECT_EQ(drained.front(), fakeParameter(1));
    EXPECT_EQ(drained.back(), fakeParameter(65535));

    // Once drained the queue takes entries again, across the wrap of its buffer.
    EXPECT_TRUE(fifo->push(fakeParameter(7)));
    EXPECT_EQ(drainAll(*fifo), std::vector<Parameter*>{fakeParameter(7)});
}

TEST(LockFreeParameterFifo, WithdrawnEntriesStayInPlaceAsNulls)
{
    struct Case
    {
        const char* what;
        std::vector<int> pushed;
        // clear runs before removeAll; only the clear case sets it, and that case removes nothing.
        bool clearAll;
        int removed;                 // entry removed with removeAll (0: none)
        bool removeAllAnswers;
        std::vector<int> drained;    // 0 stands for a withdrawn (null) entry
    };
    const Case cases[] = {
        {"removeAll nulls every entry of that parameter, in place", {1, 2, 1, 3}, false, 1, true, {0, 2, 0, 3}},
        {"removeAll of a parameter that is not queued answers false", {1, 2}, false, 5, false, {1, 2}},
        {"clear nulls every waiting entry, which are still consumed", {1, 2, 3}, true, 0, false, {0, 0, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto fifo = std::make_unique<LockFreeParameterFifo>();
        for (int n : c.pushed)
            fifo->push(fakeParameter(static_cast<std::uintptr_t>(n)));

        if (c.clearAll)
            fifo->clear();
        if (c.removed != 0)
            EXPECT_EQ(fifo->removeAll(fakeParameter(static_cast<std::uintptr_t>(c.removed))), c.removeAllAnswers);

        std::vector<Parameter*> expected;
        for (int n : c.drained)
            expected.push_back(n == 0 ? nullptr : fakeParameter(static_cast<std::uintptr_t>(n)));
        // The drained list is as long as the pushed one because withdrawn entries still take their
        // slots.
        EXPECT_EQ(drainAll(*fifo), expected);
    }
}
