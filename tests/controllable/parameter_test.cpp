/*
 * Tests the parameter's change notification and the operations built on it. A change reaches
 * immediate listeners at once and normal listeners either before the setter returns (message
 * thread) or through the type's async queue (worker thread). The listener walk copes with
 * listeners that remove themselves or drop the parameter. Postponed notification is covered
 * through a value-list copy and a ChangePostponer, along with choice replacement, cloning,
 * forwarding parameters and posted changes through a ParameterChangeListenerList. Tests that add
 * stack listeners to a parameter remove them again before returning, so no parameter is left
 * holding their addresses.
 */
#include "ParameterTestSupport.h"

#include "controllable/api/ParameterValueList.h"
#include "controllable/lib/ChangePostponer.h"
#include "controllable/lib/SamplesToSecondsModifier.h"
#include "controllable/lib/ValueHoldingParameter.h"

using namespace kestrinTest;
using vynControllableAPI::Parameter;
using vynControllableAPI::ParameterDef;
using vynControllableLib::AbstractParameter;

namespace
{
// Reaches getListenerCount through the library class. dynamic_cast yields null for a Parameter of
// any other class, so callers pass only parameters created by the library types.
int listenerCountOf(Parameter* p)
{
    return dynamic_cast<AbstractParameter*>(p)->getListenerCount();
}

// A parameter that reports its own destruction.
class TrackedParameter : public vynControllableLib::ValueHoldingParameter
{
public:
    // The destructor writes through this reference, so the caller's flag must outlive the
    // parameter.
    TrackedParameter(bool& destroyedFlag)
        : ValueHoldingParameter("tracked", vynControllableLib::intType.get(), nullptr), destroyed(destroyedFlag)
    {
    }
    ~TrackedParameter() override { destroyed = true; }

private:
    bool& destroyed;
};
} // namespace

// On a worker, each of the three setInt calls runs the immediate listener there and then, and
// queues one entry for the normal listener. The message loop is not pumped, so normal listeners
// see nothing until the drainAsyncQueue call made by hand below.
TEST_F(TypesRunning, AWorkersChangeCallsImmediateListenersAtOnceAndNormalOnesAtTheDrain)
{
    ParameterDef::Ptr p = vynControllableLib::intType->createParameter("nextReadPosition");
    RecordingListener immediate, normal;
    p->addListener(&immediate, true);
    p->addListener(&normal, false);

    ASSERT_TRUE(runOnWorkerWithoutPumping([&] {
        p->getValue()->setInt(1);
        p->getValue()->setInt(2);
        p->getValue()->setInt(3);
    }));

    EXPECT_EQ(immediate.count(), 3);
    EXPECT_TRUE(immediate.noneOnMessageThread()) << "immediate listeners run on the changing thread";
    EXPECT_EQ(normal.count(), 0) << "normal listeners wait for the drain";

    // The drain runs on the test thread, which the following checks treat as the message thread.
    // It delivers the three queued entries one by one.
    vynControllableLib::intType->drainAsyncQueue();
    EXPECT_EQ(normal.count(), 3) << "entries are not merged: one call per change";
    EXPECT_TRUE(normal.allOnMessageThread());
    EXPECT_EQ(immediate.count(), 3) << "the drain does not call immediate listeners again";

    p->removeListener(&immediate, true);
    p->removeListener(&normal, false);
}

// With no listener registered at the time of the change, nothing is queued. A listener added
// afterwards gets no call from the drain, although the new value 5 was stored.
TEST_F(TypesRunning, AWorkersChangeOfAParameterWithoutListenersQueuesNothing)
{
    ParameterDef::Ptr p = vynControllableLib::intType->createParameter("quiet");
    ASSERT_TRUE(runOnWorkerWithoutPumping([&] { p->getValue()->setInt(5); }));

    RecordingListener late;
    p->addListener(&late, false);
    vynControllableLib::intType->drainAsyncQueue();
    EXPECT_EQ(late.count(), 0);
    EXPECT_EQ(p->getValue()->getInt(), 5);
    p->removeListener(&late, false);
}

// Normal was registered first, yet the log shows immediate first. Both run before setDouble
// returns because the change is made on the message thread.
TEST(Parameter, AChangeOnTheMessageThreadCallsImmediateThenNormalListenersBeforeReturning)
{
    ParameterDef::Ptr p = vynControllableLib::floatType->createParameter("x");
    std::vector<std::string> log;
    RecordingListener immediate("immediate", &log), normal("normal", &log);
    p->addListener(&normal, false);
    p->addListener(&immediate, true);

    p->getValue()->setDouble(2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"immediate", "normal"}));

    p->getValue()->setDouble(2.0);
    EXPECT_EQ(log.size(), 2u) << "storing the same value is no change";

    p->removeListener(&immediate, true);
    p->removeListener(&normal, false);
}

// Each case arranges listeners on a fresh parameter, fires one notifyChange by hand, then compares
// the call log and the listener count. Afterwards every listener is removed under both kinds and
// the count must be zero.
TEST(Parameter, ListenerWalkAndListenerCount)
{
    struct Case
    {
        const char* what;
        std::function<void(Parameter&, RecordingListener*)> arrange; // gets three listeners in ascending address order
        std::vector<std::string> calls;
        int countAfter;
    };
    const Case cases[] = {
        {"listeners are called from the highest address down; one that removes itself does not stop the walk",
         [](Parameter& p, RecordingListener* l) {
             for (int i = 0; i < 3; ++i)
                 p.addListener(&l[i], false);
             // l[1] removes itself while the walk is at it. The walk still goes on to l[0], and
             // the count drops from 3 to 2.
             l[1].action = [&p, l](Parameter::Ptr) { p.removeListener(&l[1], false); };
         },
         {"2", "1", "0"}, 2},
        {"removing a lower-indexed listener during the walk may call one listener twice",
         [](Parameter& p, RecordingListener* l) {
             for (int i = 0; i < 3; ++i)
                 p.addListener(&l[i], false);
             l[2].action = [&p, l](Parameter::Ptr) { p.removeListener(&l[0], false); };
         },
         {"2", "2", "1"}, 2},
        {"a listener added twice is held and called once",
         [](Parameter& p, RecordingListener* l) {
             p.addListener(&l[0], false);
             p.addListener(&l[0], false);
         },
         {"0"}, 1},
        {"a null listener changes nothing",
         [](Parameter& p, RecordingListener*) { p.addListener(nullptr, false); p.addListener(nullptr, true); },
         {}, 0},
        {"removing a listener that is not registered changes nothing",
         [](Parameter& p, RecordingListener* l) {
             p.addListener(&l[0], false);
             p.removeListener(&l[1], false);
             // Removing l[0] as an immediate listener does not touch its normal registration, so
             // it is still called and still counted.
             p.removeListener(&l[0], true);
         },
         {"0"}, 1},
        {"a second removal after a duplicate add leaves the count at zero",
         [](Parameter& p, RecordingListener* l) {
             // The duplicate add is held once, so the first removal already takes the count to
             // zero and the second finds nothing.
             p.addListener(&l[0], true);
             p.addListener(&l[0], true);
             p.removeListener(&l[0], true);
             p.removeListener(&l[0], true);
         },
         {}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        // One array, so the three addresses ascend with the index.
        RecordingListener listeners[3] = {RecordingListener("0", &log), RecordingListener("1", &log),
                                          RecordingListener("2", &log)};
        ParameterDef::Ptr p = vynControllableLib::intType->createParameter("p");
        c.arrange(*p, listeners);

        p->notifyChange(0, false);
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(listenerCountOf(p.get()), c.countAfter);
        EXPECT_EQ(p->hasListeners(), c.countAfter > 0);

        // Removes each listener under both kinds, whichever the case used, so the zero checks
        // below hold for every case.
        for (auto& l : listeners)
        {
            l.action = nullptr;
            p->removeListener(&l, false);
            p->removeListener(&l, true);
        }
        EXPECT_EQ(listenerCountOf(p.get()), 0);
        EXPECT_FALSE(p->hasListeners());
    }
}

// Listener 1 runs first, being at the higher address. It removes both listeners and releases
// holder, the last outside reference. The walk holds its own reference, so destruction waits until
// notifyChange returns. Listener 0 is never called because it was removed first.
TEST(Parameter, AListenerMayDropTheLastReferenceToItsParameter)
{
    bool destroyed = false;
    Parameter::Ptr holder = new TrackedParameter(destroyed);
    std::vector<std::string> log;
    RecordingListener listeners[2] = {RecordingListener("0", &log), RecordingListener("1", &log)};
    holder->addListener(&listeners[0], false);
    holder->addListener(&listeners[1], false);
    listeners[1].action = [&](Parameter::Ptr p) {
        p->removeListener(&listeners[0], false);
        p->removeListener(&listeners[1], false);
        holder = nullptr;
        EXPECT_FALSE(destroyed) << "the walk keeps its parameter alive";
    };

    // Called through a raw pointer, so nothing in this call keeps holder's reference once the
    // action resets it.
    Parameter* raw = holder.get();
    raw->notifyChange(0, false);
    EXPECT_TRUE(destroyed) << "released when the walk ends";
    EXPECT_EQ(log, (std::vector<std::string>{"1"}));
}

// Copying a list into a parameter with listeners gives at most one notification for the whole
// copy. {4, 0, 7} gives one call. {0, 0} gives none because each new entry reads as zero and
// storing zero again is no change. The list still grows to the source's size, and the parameter's
// change strategy afterwards is the one it had before.
TEST(Parameter, APostponedListCopyNotifiesOnceAndOnlyWhenSomethingChanged)
{
    struct Case
    {
        const char* what;
        std::vector<int> source;
        int notifications;
    };
    const Case cases[] = {
        {"entries that differ from zero: one notification for the whole copy", {4, 0, 7}, 1},
        {"entries that are all zero: no notification, though the list grew", {0, 0}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParameterDef::Ptr from = vynControllableLib::intType->createParameter("from");
        ParameterDef::Ptr to = vynControllableLib::intType->createParameter("to");
        for (int n : c.source)
            from->getValueList()->addInt(n);

        auto* ownStrategy = to->getChangeStrategy();
        RecordingListener listener;
        to->addListener(&listener, false);
        to->getValueList()->copyFrom(*from->getValueList());
        EXPECT_EQ(listener.count(), c.notifications);
        EXPECT_EQ(to->getValueList()->size(), static_cast<int>(c.source.size()));
        EXPECT_EQ(to->getChangeStrategy(), ownStrategy);
        to->removeListener(&listener, false);
    }
}

// While the postponer lives, the three writes reach no listener. Its destruction restores each
// parameter's own strategy and notifies once per postponed parameter, last postponed first. That
// gives b then a, and a's two writes produce a single call.
TEST(Parameter, ThePostponerRestoresTheStrategiesAndNotifiesInReverseOrder)
{
    ParameterDef::Ptr a = vynControllableLib::intType->createParameter("a");
    ParameterDef::Ptr b = vynControllableLib::intType->createParameter("b");
    auto* ownA = a->getChangeStrategy();
    auto* ownB = b->getChangeStrategy();
    std::vector<std::string> log;
    RecordingListener onA("a", &log), onB("b", &log);
    a->addListener(&onA, false);
    b->addListener(&onB, false);
    {
        vynControllableLib::ChangePostponer postponer;
        postponer.postpone(a);
        postponer.postpone(b);
        a->getValue()->setInt(1);
        a->getValue()->setInt(2);
        b->getValue()->setInt(3);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(a->getChangeStrategy(), ownA);
    EXPECT_EQ(b->getChangeStrategy(), ownB);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
    a->removeListener(&onA, false);
    b->removeListener(&onB, false);
}

// Replacing the choices recomputes the choice index of the value and of every value-list entry
// against the new list, and notifies once.
TEST(Parameter, ReplacingTheChoicesRefreshesTheChoiceIndexOfValueAndValueList)
{
    ParameterDef::Ptr p = vynControllableLib::intType->createParameter("p");
    p->getValue()->setInt(7);
    p->getValueList()->addInt(3);
    // setInt(7) searched the empty choices and found nothing, hence -1 rather than the 0 of a
    // value never searched.
    EXPECT_EQ(p->getValue()->getChoiceIndex(), -1);

    vynControllableAPI::ParameterValueList::Ptr newChoices = vynControllableLib::intType->createValueList(p.get(), vynControllableAPI::roleChoice);
    newChoices->addInt(3);
    newChoices->addInt(7);

    RecordingListener listener;
    p->addListener(&listener, false);
    p->getChoices()->replaceWith(newChoices.get());
    EXPECT_EQ(p->getChoices(), newChoices.get());
    // 7 sits at index 1 of {3, 7}, and the list entry 3 at index 0.
    EXPECT_EQ(p->getValue()->getChoiceIndex(), 1);
    EXPECT_EQ(p->getValueList()->get(0)->getChoiceIndex(), 0);
    EXPECT_EQ(listener.count(), 1);

    // An object the parameter does not hold: nothing replaced, still notified.
    vynControllableAPI::ParameterValue::Ptr stranger = vynControllableLib::intType->createValue(p.get(), vynControllableAPI::roleValue);
    auto* before = p->getValue();
    p->replaceValue(stranger.get(), stranger.get());
    EXPECT_EQ(p->getValue(), before);
    EXPECT_EQ(listener.count(), 2);
    p->removeListener(&listener, false);
}

// The limits, choices, list and value are all stored before the modifier is attached, so their raw
// numbers are the ones written. Afterwards the source reads them divided by the rate 2. The clone
// has no modifier of its own and stores those read numbers. Modifier, listeners, extra text and
// flag are not carried over, and the converter is the type's default.
TEST(Parameter, CloneCopiesValuesAndListsButNotModifierListenersOrTexts)
{
    ParameterDef::Ptr p = vynControllableLib::floatType->createParameter("seconds");
    p->getMinValue()->setDouble(0.0);
    p->getMaxValue()->setDouble(10.0);
    p->getChoices()->addDouble(1.0);
    p->getChoices()->addDouble(2.5);
    p->getValueList()->addDouble(4.0);
    p->getValue()->setDouble(2.5);
    p->setExtraText1("text");
    p->setFlag(true);
    struct FixedRate : vynControllableLib::SampleRateProvider
    {
        double getSampleRate() override { return 2.0; }
    } rate;
    // Attached after every store, so only reads are divided by the rate. The modifier is given the
    // address of the local rate.
    p->setModifier(new vynControllableLib::SamplesToSecondsModifier(&rate));
    RecordingListener listener;
    p->addListener(&listener, false);

    ParameterDef::Ptr copy = p->clone("copy");
    EXPECT_EQ(copy->getName(), "copy");
    EXPECT_EQ(copy->getType(), p->getType());
    EXPECT_EQ(copy->getModifier(), nullptr);
    EXPECT_EQ(copy->getConverter(), p->getType()->getDefaultConverter());
    EXPECT_FALSE(copy->hasListeners());
    EXPECT_TRUE(copy->getExtraText1().isEmpty());
    EXPECT_FALSE(copy->getFlag());
    ASSERT_EQ(copy->getChoices()->size(), 2);
    // Copies take the values as the source shows them, through its modifier.
    EXPECT_DOUBLE_EQ(copy->getChoices()->get(1)->getDouble(), p->getChoices()->get(1)->getDouble());
    ASSERT_EQ(copy->getValueList()->size(), 1);
    // The list entry 4 reads 2, the value 2.5 reads 1.25 and the maximum 10 reads 5, each being
    // the raw number divided by 2.
    EXPECT_DOUBLE_EQ(copy->getValueList()->get(0)->getDouble(), 2.0);
    EXPECT_DOUBLE_EQ(copy->getValue()->getDouble(), 1.25);
    EXPECT_DOUBLE_EQ(copy->getMaxValue()->getDouble(), 5.0);

    // Detaches the modifier before rate, which it was given by address, goes out of scope.
    p->setModifier(nullptr);
    p->removeListener(&listener, false);
}

TEST(Parameter, AForwardingParameterMirrorsAnotherParametersValueAndLimits)
{
    ParameterDef::Ptr source = vynControllableLib::intType->createParameter("source");
    source->getMinValue()->setInt(0);
    source->getMaxValue()->setInt(100);
    source->getValue()->setInt(40);

    // The mirror takes the source's type and reads the source's value and limits. A write to it
    // lands in the source and is clamped by the source's limits.
    ParameterDef::Ptr mirror = source->createForwardingParameter("mirror", nullptr);
    EXPECT_EQ(mirror->getType(), source->getType());
    EXPECT_EQ(mirror->getValue()->getInt(), 40);
    EXPECT_EQ(mirror->getMaxValue()->getInt(), 100);

    mirror->getValue()->setInt(150);
    EXPECT_EQ(source->getValue()->getInt(), 100) << "the write goes to the source, within its limits";

    RecordingListener listener;
    mirror->addListener(&listener, false);
    source->getValue()->setInt(7);
    // Only at least one call is required for a source change.
    EXPECT_GE(listener.count(), 1) << "a change of the source reaches the mirror's listeners";
    EXPECT_EQ(mirror->getValue()->getInt(), 7);
    mirror->removeListener(&listener, false);
}

// A posted change is delivered later through the message loop. A post made while the list is empty
// sends nothing. A second post made while the first is still pending adds no call. The single call
// carries the parameter and runs on the message thread.
TEST(Parameter, APostedChangeCallsTheListenersOnceOnTheMessageThread)
{
    ParameterDef::Ptr p = vynControllableLib::intType->createParameter("posted");
    RecordingListener listener;
    vynControllableAPI::ParameterChangeListenerList list(p.get());
    list.postChange(p.get());
    pumpFor(30);
    EXPECT_EQ(listener.count(), 0) << "an empty list posts nothing";

    list.add(&listener);
    list.postChange(p.get());
    list.postChange(p.get());
    EXPECT_EQ(listener.count(), 0);
    // Pumps until the listener has its first call or the limit passes. The fixed pump after it
    // gives a possible second delivery time to show up.
    EXPECT_TRUE(pumpUntil([&] { return listener.count() > 0; }, 1000));
    pumpFor(30);
    EXPECT_EQ(listener.count(), 1) << "a second post before the first is handled adds nothing";
    ASSERT_EQ(listener.callsSoFar().size(), 1u);
    EXPECT_EQ(listener.callsSoFar().front(), p.get());
    EXPECT_TRUE(listener.allOnMessageThread());
}

// Destroying the list while its message is still queued drops that message, so the pump afterwards
// calls nobody.
TEST(Parameter, AMessageInFlightToADestroyedListIsDropped)
{
    ParameterDef::Ptr p = vynControllableLib::intType->createParameter("posted");
    RecordingListener listener;
    {
        vynControllableAPI::ParameterChangeListenerList list(p.get());
        list.add(&listener);
        list.postChange(p.get());
    }
    pumpFor(30);
    EXPECT_EQ(listener.count(), 0);
}
