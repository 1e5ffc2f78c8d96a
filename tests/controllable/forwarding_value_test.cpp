// Forwarding values: reading pulls the target, writing clamps and pushes,
// a change of the target's parameter reaches the forwarding value's
// parameter, and a listener that reads the value while being notified is
// not notified again and again.

#include "StubOwner.h"

#include "controllable/lib/ForwardingBoolParameterValue.h"
#include "controllable/lib/ForwardingFloatParameterValue.h"
#include "controllable/lib/ForwardingIntParameterValue.h"
#include "controllable/lib/ForwardingStringParameterValue.h"
#include "controllable/lib/SamplesToSecondsModifier.h"
#include "controllable/lib/ValueModifierImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{

using namespace vynControllableLib;
using kestrinTest::StubOwner;
using vynControllableAPI::Parameter;

// Calls an action inside every notification; refuses to recurse past a
// depth at which the value would otherwise overflow the stack.
class ReadingListener : public vynControllableAPI::ParameterChangeListener
{
public:
    explicit ReadingListener(std::function<void()> onChange) : action(std::move(onChange)) {}

    // Every call is counted, including those refused past the depth limit, so the count shows
    // runaway notifications even when tooDeep stops them.
    void parameterChanged(Parameter::Ptr) override
    {
        ++calls;
        if (depth >= kMaxDepth)
        {
            tooDeep = true;
            return;
        }
        ++depth;
        action();
        --depth;
    }

    // Deep enough that any real runaway reaches it, and shallow enough that reaching it does not
    // overflow the stack.
    static constexpr int kMaxDepth = 50;
    std::function<void()> action;
    int calls = 0;
    int depth = 0;
    bool tooDeep = false;
};

struct ForwardingPair
{
    StubOwner::Ptr targetOwner;
    StubOwner::Ptr owner;
};

TEST(ForwardingValue, AListenerReadingInsideItsNotificationIsNotNotifiedAgain)
{
    struct Case { const char* why; bool targetDefined; double targetValue; int expectedNotifications; };
    // A comparison that counted NaN as unequal to itself would see a change at every pull, and the
    // listener's read inside its notification would recurse until the depth limit.
    const Case cases[] = {
        { "an undefined target tells the owner once, on the first pull", false, 0.0, 1 },
        { "a NaN target is no change against the NaN pulled before", true, std::numeric_limits<double>::quiet_NaN(), 1 },
    };
    for (const auto& c : cases)
    {
        const StubOwner::Ptr targetOwner = new StubOwner(vynControllableAPI::kindDouble);
        if (c.targetDefined)
            targetOwner->getValue()->setDouble(c.targetValue);
        const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindDouble);
        const ForwardingFloatParameterValue::Ptr forwarding =
            new ForwardingFloatParameterValue(owner.get(), targetOwner->getValue());

        // The listener reads the forwarding value while it is being notified, which pulls from the
        // target again.
        ReadingListener listener([&] { (void) forwarding->getDouble(); });
        owner->addListener(&listener, false);

        (void) forwarding->getDouble();
        (void) forwarding->getString();
        // A re-announcement with no new value must not give the owner another notification, so the
        // count stays at the one from the first pull.
        targetOwner->notifyChange(0, false); // the target's parameter announces itself again

        EXPECT_FALSE(listener.tooDeep) << c.why;
        EXPECT_EQ(owner->notifications.load(), c.expectedNotifications) << c.why;
        // A NaN written with setDouble still counts as defined; only the untouched target is
        // undefined.
        EXPECT_EQ(forwarding->isUndefined(), !c.targetDefined) << c.why;
        owner->removeListener(&listener, false);
    }
}

TEST(ForwardingValue, ReadsPullAndWritesPushThroughBothSidesLimits)
{
    const StubOwner::Ptr targetOwner = new StubOwner(vynControllableAPI::kindInt);
    // Target range up to 50, owner range up to 100, so the three cases can tell which limit cut a
    // write.
    targetOwner->getMaxValue()->setInt(50);
    targetOwner->getValue()->setInt(7);
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    owner->getMaxValue()->setInt(100);
    const ForwardingIntParameterValue::Ptr forwarding =
        new ForwardingIntParameterValue(owner.get(), targetOwner->getValue());

    EXPECT_EQ(forwarding->getRole(), vynControllableAPI::roleValue) << "the target's role";
    EXPECT_EQ(forwarding->getOwner(), owner.get());
    EXPECT_EQ(forwarding->getInt(), 7);

    // A recording target shows what was pushed before the target clamps.
    struct Case { int written; int expectedTarget; const char* why; };
    // Worked: 30 passes both; 80 passes the owner's 100 but the target cuts it to 50; 150 becomes
    // 100 at the owner, then 50 at the target.
    const Case cases[] = {
        { 30, 30, "inside both ranges" },
        { 80, 50, "inside the owner's range, clamped by the target's" },
        { 150, 50, "the owner's maximum 100 first, then the target's 50" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(forwarding->setInt(c.written), 0) << c.why;
        EXPECT_EQ(targetOwner->getValue()->getInt(), c.expectedTarget) << c.why;
        // The raw value after setInt is what the target kept, not what was written.
        EXPECT_EQ(forwarding->getRawValue(), c.expectedTarget) << "pulled after the push: " << c.why;
    }

    // Only the owner's limits: 150 arrives as 100.
    targetOwner->getMaxValue()->setInt(1000);
    // With the target's maximum now 1000, only the owner's 100 applies.
    forwarding->setInt(150);
    EXPECT_EQ(targetOwner->getValue()->getInt(), 100);
}

TEST(ForwardingValue, ShowsAnIntSamplePositionInSecondsThroughItsOwnersModifier)
{
    kestrinTest::FixedRateProvider provider(44100.0);
    const StubOwner::Ptr position = new StubOwner(vynControllableAPI::kindInt);
    const StubOwner::Ptr seconds = new StubOwner(vynControllableAPI::kindDouble);
    seconds->setModifier(new SamplesToSecondsModifier(&provider));
    const ForwardingFloatParameterValue::Ptr forwarding =
        new ForwardingFloatParameterValue(seconds.get(), position->getValue());

    // 1.5 s × 44100 = 66150 samples written to the Int position.
    EXPECT_EQ(forwarding->setDouble(1.5), 0);
    EXPECT_EQ(position->getValue()->getInt(), 66150);
    EXPECT_EQ(forwarding->getDouble(), 1.5);

    position->getValue()->setInt(22050);
    // 22050 / 44100 = 0.5 s, read through the owner's modifier.
    EXPECT_EQ(forwarding->getDouble(), 0.5);
}

TEST(ForwardingValue, AChangeOfTheTargetReachesTheOwnersListeners)
{
    const StubOwner::Ptr targetOwner = new StubOwner(vynControllableAPI::kindInt);
    targetOwner->getValue()->setInt(1);
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    {
        const ForwardingIntParameterValue::Ptr forwarding =
            new ForwardingIntParameterValue(owner.get(), targetOwner->getValue());
        // The forwarding value listens to the target's parameter from the moment it is built.
        EXPECT_TRUE(targetOwner->hasListeners());
        (void) forwarding->getInt();
        // Counts are cleared after the first pull, so only the effects of the next setInt are
        // counted.
        owner->resetCounts();

        // One change of the target gives one strategy call on the owner and two notifications in
        // all.
        targetOwner->getValue()->setInt(5);
        EXPECT_EQ(owner->strategyCalls.load(), 1) << "the pulled change reaches the owner's strategy";
        EXPECT_EQ(owner->notifications.load(), 2) << "and the owner is told once more directly";

        owner->resetCounts();
        // Re-announcing the same value 5 is not a change.
        targetOwner->notifyChange(0, false);
        EXPECT_EQ(owner->notifications.load(), 0) << "no change, a modifier that applies to limits";

        struct LimitsExempt : ValueModifierImpl
        {
            bool appliesToLimits() const override { return false; }
        };
        // A modifier whose appliesToLimits is false lets a re-announcement through once, even with
        // no change of value.
        owner->setModifier(new LimitsExempt());
        targetOwner->notifyChange(0, false);
        EXPECT_EQ(owner->notifications.load(), 1) << "no change, but a modifier that leaves limits alone";

        const StubOwner::Ptr stranger = new StubOwner(vynControllableAPI::kindInt);
        owner->resetCounts();
        // Called by hand with a parameter other than the target's, the notification is dropped.
        forwarding->parameterChanged(stranger.get());
        EXPECT_EQ(owner->notifications.load(), 0) << "another parameter's notification is ignored";
    }
    // The forwarding value's Ptr ended with the block; destroying it removed its listener from the
    // target.
    EXPECT_FALSE(targetOwner->hasListeners()) << "the destroyed forwarding value has left the target's listeners";
}

TEST(ForwardingValue, FollowsTheTargetInAndOutOfTheUndefinedState)
{
    const StubOwner::Ptr targetOwner = new StubOwner(vynControllableAPI::kindInt);
    const StubOwner::Ptr owner = new StubOwner(vynControllableAPI::kindInt);
    const ForwardingIntParameterValue::Ptr forwarding =
        new ForwardingIntParameterValue(owner.get(), targetOwner->getValue());

    // Each step is followed by a read, so the state checked is the one pulled after the action.
    // strategyCallsSoFar is cumulative over the steps.
    struct Step { std::function<void()> act; bool undefined; int strategyCallsSoFar; const char* why; };
    const Step steps[] = {
        { [&] { (void) forwarding->getInt(); }, true, 1, "the first read of an undefined target tells once" },
        { [&] { (void) forwarding->getInt(); }, true, 1, "later reads do not" },
        { [&] { targetOwner->getValue()->setInt(0); }, false, 1, "defined with the same raw value: no change" },
        { [&] { targetOwner->getValue()->setUndefined(); }, true, 2, "undefined again: told once more" },
        { [&] { targetOwner->getValue()->setInt(3); }, false, 3, "a defined new value is a change" },
    };
    for (const auto& s : steps)
    {
        s.act();
        (void) forwarding->getInt();
        EXPECT_EQ(forwarding->isUndefined(), s.undefined) << s.why;
        EXPECT_EQ(owner->strategyCalls.load(), s.strategyCallsSoFar) << s.why;
    }
}

// Three links: followsPosition reads followsLength, which reads length's value, and no link here
// sets limits.
TEST(ForwardingValue, ChainsAcrossKindsAndForwardsTextsAndFlags)
{
    // Float over a forwarding Int over an Int: each link applies its own limits.
    const StubOwner::Ptr length = new StubOwner(vynControllableAPI::kindInt);
    length->getValue()->setInt(1000);
    const StubOwner::Ptr position = new StubOwner(vynControllableAPI::kindInt);
    const ForwardingIntParameterValue::Ptr followsLength =
        new ForwardingIntParameterValue(position.get(), length->getValue());
    const StubOwner::Ptr seconds = new StubOwner(vynControllableAPI::kindDouble);
    const ForwardingFloatParameterValue::Ptr followsPosition =
        new ForwardingFloatParameterValue(seconds.get(), followsLength.get());

    EXPECT_EQ(followsPosition->getDouble(), 1000.0);
    // The Int link rounds 12.6 to 13 rather than truncating it to 12.
    followsPosition->setDouble(12.6);
    EXPECT_EQ(length->getValue()->getInt(), 13);
    EXPECT_EQ(followsPosition->getDouble(), 13.0);

    const StubOwner::Ptr name = new StubOwner(vynControllableAPI::kindString);
    const StubOwner::Ptr nameView = new StubOwner(vynControllableAPI::kindString);
    const ForwardingStringParameterValue::Ptr text =
        new ForwardingStringParameterValue(nameView.get(), name->getValue());
    // Writing through the string view sets the source name, and reading pulls it back.
    text->setString("take.wav");
    EXPECT_EQ(name->getValue()->getString(), juce::String("take.wav"));
    EXPECT_EQ(text->getString(), juce::String("take.wav"));

    const StubOwner::Ptr flag = new StubOwner(vynControllableAPI::kindBool);
    const StubOwner::Ptr flagView = new StubOwner(vynControllableAPI::kindBool);
    const ForwardingBoolParameterValue::Ptr mirror = new ForwardingBoolParameterValue(flagView.get(), flag->getValue());
    flag->getValue()->setBool(true);
    EXPECT_TRUE(mirror->getBool());
    // The text "off" is parsed as false and pushed to the flag.
    mirror->setString("off");
    EXPECT_FALSE(flag->getValue()->getBool());
}

} // namespace
