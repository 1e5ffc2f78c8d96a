// Shortcut values: direct reads and writes of a parameter's stored value
// through chains of forwarding values, with the chain's modifiers, safe
// emptiness for chains they cannot address, and data-race-free sharing
// between threads.

#include "StubOwner.h"

#include "controllable/lib/BoolShortcutValue.h"
#include "controllable/lib/DynamicParameterValues.h"
#include "controllable/lib/FloatShortcutValue.h"
#include "controllable/lib/ForwardingFloatParameterValue.h"
#include "controllable/lib/ForwardingIntParameterValue.h"
#include "controllable/lib/IntShortcutValue.h"
#include "controllable/lib/SamplesToSecondsModifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{

using namespace vynControllableLib;
using kestrinTest::StubOwner;
using vynControllableAPI::ParameterValue;

// Owners and values that a row aims at; all stay alive for the row.
struct Chain
{
    // Tests the Float, Int and Bool shortcut values: after retarget, a shortcut reads and writes
    // the stored value at the end of a chain of forwarding values. Each table row builds a Chain
    // of StubOwner parameters, sometimes with a forwarding value and a SamplesToSecondsModifier on
    // either owner. It aims a shortcut at the chain, writes once, and checks the stored field, the
    // value read back, and the owner's notification and strategy counters. Other tests cover empty
    // shortcuts, choice-index updates, which owner a forwarding Int leaves notified, and two
    // threads sharing one value. This provider fixes the modifiers' rate at 44100.
    kestrinTest::FixedRateProvider provider { 44100.0 };
    StubOwner::Ptr finalOwner;   // holds the stored value
    StubOwner::Ptr outerOwner;   // holds a forwarding value, when there is one
    ParameterValue::Ptr aimedAt; // what the shortcut is aimed at
    ParameterValue::Ptr stored;  // the value whose field a write should reach
};

// One row: how to build the chain, whether the shortcut should end up addressing a stored value,
// what is written, and the stored field and value read back it should give.
struct FloatShortcutCase
{
    const char* why;
    std::function<void(Chain&)> build;
    bool writable;
    double written;
    double expectedStored;
    double expectedRead;
    int expectedNotifications; // of the final owner, for one write
};

TEST(FloatShortcutValue, WritesAndReadsTheStoredFieldThroughTheChain)
{
    const std::vector<FloatShortcutCase> cases = {
        { "a plain Float without modifier stores and notifies once",
          [](Chain& c)
          {
              c.finalOwner = new StubOwner(vynControllableAPI::kindDouble);
              c.aimedAt = c.stored = c.finalOwner->getValue();
          },
          true, 0.25, 0.25, 0.25, 1 },
        { "through a forwarding Float to a Float whose owner maps seconds to samples",
          [](Chain& c)
          {
              c.finalOwner = new StubOwner(vynControllableAPI::kindDouble);
              // The modifier sits on the stored value's owner: writing 1.0 second stores 1.0 *
              // 44100 = 44100 samples, and reading gives 1.0 back.
              c.finalOwner->setModifier(new SamplesToSecondsModifier(&c.provider));
              c.stored = c.finalOwner->getValue();
              c.outerOwner = new StubOwner(vynControllableAPI::kindDouble);
              c.aimedAt = new ForwardingFloatParameterValue(c.outerOwner.get(), c.stored.get());
          },
          true, 1.0, 44100.0, 1.0, 1 },
        { "the modifier of a forwarding element maps too",
          [](Chain& c)
          {
              c.finalOwner = new StubOwner(vynControllableAPI::kindDouble);
              c.stored = c.finalOwner->getValue();
              c.outerOwner = new StubOwner(vynControllableAPI::kindDouble);
              // Here the modifier sits on the forwarding value's owner and still maps the write:
              // 2.0 * 44100 = 88200.
              c.outerOwner->setModifier(new SamplesToSecondsModifier(&c.provider));
              c.aimedAt = new ForwardingFloatParameterValue(c.outerOwner.get(), c.stored.get());
          },
          true, 2.0, 88200.0, 2.0, 1 },
        { "aimed at nothing: empty",
          [](Chain&) {},
          false, 0.5, 0.0, 0.0, 0 },
        { "aimed at a dynamic value: empty, its field is not addressed",
          [](Chain& c)
          {
              c.finalOwner = new StubOwner(vynControllableAPI::kindDouble);
              // The shortcut is expected to stay empty here, so its write of 0.5 must not reach
              // this value, and reads give 0.0.
              c.aimedAt = c.stored = new DynamicFloatParameterValue(c.finalOwner.get(), vynControllableAPI::roleValue);
          },
          false, 0.5, 0.0, 0.0, 0 },
        { "a Float chain that ends in an Int: empty",
          [](Chain& c)
          {
              // The target's kind differs from the Float shortcut's, so the shortcut is expected
              // to stay empty.
              c.finalOwner = new StubOwner(vynControllableAPI::kindInt);
              c.stored = c.finalOwner->getValue();
              c.outerOwner = new StubOwner(vynControllableAPI::kindDouble);
              c.aimedAt = new ForwardingFloatParameterValue(c.outerOwner.get(), c.stored.get());
          },
          false, 0.5, 0.0, 0.0, 0 },
    };

    for (const auto& row : cases)
    {
        Chain chain;
        row.build(chain);
        if (chain.stored != nullptr)
            chain.stored->setInt(0); // a shortcut never clears the undefined flag itself
        FloatShortcutValue shortcut;
        shortcut.retarget(chain.aimedAt.get());
        // Counts are reset after the build and the setInt above, so only the shortcut's own writes
        // are counted.
        if (chain.finalOwner != nullptr)
            chain.finalOwner->resetCounts();

        // A direct value and an owner exist together, and only in the rows expected to be
        // writable.
        EXPECT_EQ(shortcut.getDirectValue() != nullptr, row.writable) << row.why;
        EXPECT_EQ(shortcut.getOwner() != nullptr, row.writable) << row.why;
        if (!row.writable)
        {
            EXPECT_FALSE(shortcut.hasChoiceList()) << row.why;
            EXPECT_FALSE(shortcut.hasModifiers()) << row.why;
        }

        shortcut.set(row.written);
        EXPECT_EQ(shortcut.get(), row.expectedRead) << row.why;
        if (chain.stored != nullptr)
        {
            // The raw field is checked only where the stored value is a
            // GenericParameterValue<double>; other rows skip the check.
            auto* generic = dynamic_cast<GenericParameterValue<double>*>(chain.stored.get());
            if (generic != nullptr)
                EXPECT_EQ(generic->getRawValue(), row.expectedStored) << row.why;
        }
        if (chain.finalOwner != nullptr)
        {
            EXPECT_EQ(chain.finalOwner->notifications.load(), row.expectedNotifications) << row.why;
            EXPECT_EQ(chain.finalOwner->directNotifications.load(), row.expectedNotifications) << row.why;
            EXPECT_EQ(chain.finalOwner->strategyCalls.load(), 0) << "a shortcut bypasses the strategy: " << row.why;
            // Writing the same value again must leave the notification count where it was.
            shortcut.set(row.written);
            EXPECT_EQ(chain.finalOwner->notifications.load(), row.expectedNotifications)
                << "a repeat notifies nobody: " << row.why;
        }
        if (chain.aimedAt != nullptr && row.writable)
            EXPECT_EQ(chain.aimedAt->getDouble(), row.expectedRead) << "the aimed-at value sees the write: " << row.why;
    }
}

TEST(ShortcutValue, AnEmptyShortcutAnswersZeroAndWritesNothing)
{
    // This shortcut is never retargeted, so reads give 0.0 and the write of 3.0 is dropped.
    FloatShortcutValue neverAimed;
    EXPECT_EQ(neverAimed.get(), 0.0);
    neverAimed.set(3.0);
    EXPECT_EQ(neverAimed.get(), 0.0);

    const StubOwner::Ptr floatOwner = new StubOwner(vynControllableAPI::kindDouble);
    // An Int shortcut aimed at a Float value stays empty: the write of 4 leaves the value at 0.0,
    // and no owner is reported.
    IntShortcutValue intAtFloat;
    intAtFloat.retarget(floatOwner->getValue());
    intAtFloat.set(4);
    EXPECT_EQ(intAtFloat.get(), 0);
    EXPECT_EQ(floatOwner->getValue()->getDouble(), 0.0);
    EXPECT_EQ(intAtFloat.getOwner(), nullptr);

    // Retargeting an aimed shortcut at nothing empties it.
    FloatShortcutValue aimed;
    aimed.retarget(floatOwner->getValue());
    ASSERT_NE(aimed.getDirectValue(), nullptr);
    aimed.retarget(nullptr);
    EXPECT_EQ(aimed.getDirectValue(), nullptr);
    EXPECT_EQ(aimed.getOwner(), nullptr);
}

TEST(ShortcutValue, UpdatesTheChoiceIndexWhenTheOwnerHasChoices)
{
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    owner->getChoices()->addInt(10);
    owner->getChoices()->addInt(20);
    IntShortcutValue shortcut;
    shortcut.retarget(owner->getValue());
    EXPECT_TRUE(shortcut.hasChoiceList());

    // 20 is the second choice, index 1. 15 matches no choice, so the index becomes -1.
    shortcut.set(20);
    EXPECT_EQ(owner->getValue()->getChoiceIndex(), 1);
    shortcut.set(15);
    EXPECT_EQ(owner->getValue()->getChoiceIndex(), -1);

    const StubOwner::Ptr flagOwner = new StubOwner(vynControllableAPI::kindBool);
    flagOwner->getChoices()->addBool(false);
    flagOwner->getChoices()->addBool(true);
    BoolShortcutValue flag;
    flag.retarget(flagOwner->getValue());
    // true is the second Bool choice, so the index becomes 1.
    flag.set(true);
    EXPECT_TRUE(flagOwner->getValue()->getBool());
    EXPECT_EQ(flagOwner->getValue()->getChoiceIndex(), 1);
}

TEST(ShortcutValue, ThroughAForwardingIntTheWriteBypassesTheForwardingValue)
{
    const StubOwner::Ptr target = new StubOwner(vynControllableAPI::kindInt);
    target->getValue()->setInt(0); // a shortcut never clears the undefined flag itself
    const StubOwner::Ptr outer = new StubOwner(vynControllableAPI::kindInt);
    const ForwardingIntParameterValue::Ptr forwarding =
        new ForwardingIntParameterValue(outer.get(), target->getValue());
    IntShortcutValue shortcut;
    shortcut.retarget(forwarding.get());
    // getOwner skips past the forwarding value and answers the target's owner.
    EXPECT_EQ(shortcut.getOwner(), target.get()) << "the stored value's parameter is the one notified";

    outer->resetCounts();
    shortcut.set(9);
    EXPECT_EQ(target->getValue()->getInt(), 9);
    EXPECT_EQ(outer->notifications.load(), 2) << "the forwarding value hears of it as the target's listener";
    EXPECT_EQ(forwarding->getInt(), 9);
}

// Run under ThreadSanitizer: one thread writes through one shortcut while
// another reads through a second shortcut on the same value.
TEST(ShortcutValue, WorkerThreadsShareAStoredValueWithoutADataRace)
{
    constexpr int kWrites = 20000;
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindDouble);
    FloatShortcutValue writerSide;
    FloatShortcutValue readerSide;
    writerSide.retarget(owner->getValue());
    readerSide.retarget(owner->getValue());

    std::atomic<bool> oddValueSeen { false };
    // The writer stores 1 to kWrites in increasing order, so every value a read can see is one of
    // the integers 0 to kWrites.
    std::thread writer([&]
    {
        for (int i = 1; i <= kWrites; ++i)
            writerSide.set(static_cast<double>(i));
    });
    std::thread reader([&]
    {
        for (int i = 0; i < kWrites; ++i)
        {
            const double seen = readerSide.get();
            // A value outside 0 to kWrites, or one with a fraction, was never written, so seeing
            // it means a torn or foreign read.
            if (seen < 0.0 || seen > kWrites || seen != static_cast<double>(static_cast<int>(seen)))
                oddValueSeen = true;
        }
    });
    writer.join();
    reader.join();

    EXPECT_FALSE(oddValueSeen.load()) << "a read never sees a torn or foreign number";
    EXPECT_EQ(readerSide.get(), static_cast<double>(kWrites));
    // Each write differs from the one before it, so each write reaches the owner's
    // direct-notification count exactly once.
    EXPECT_EQ(owner->directNotifications.load(), kWrites) << "every write was a change";
    EXPECT_EQ(owner->getValue()->getDouble(), static_cast<double>(kWrites));
}

} // namespace
