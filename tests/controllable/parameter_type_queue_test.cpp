/*
 * Tests the per-type async update queue and its timer. queueAsyncUpdate adds an entry for a
 * parameter, and drainAsyncQueue hands each entry to that parameter's normal listeners on the
 * message thread. startAsyncUpdates and stopAsyncUpdates count up and down, and the timer exists
 * while starts exceed stops. Entries stay queued while no timer runs, and a drain without a
 * running timer delivers nothing. Most tests create a type of their own, so the shared types'
 * queues and start counts are left untouched. The last tests check the eight shared types and the
 * defaults of the parameters they create.
 */
#include "ParameterTestSupport.h"

#include "controllable/api/ParameterValueList.h"

using namespace kestrinTest;
using vynControllableAPI::Parameter;
using vynControllableAPI::ParameterDef;
using vynControllableLib::ParameterTypeImpl;

namespace
{
// A type of its own per test, so that the process's singletons stay clean.
struct LocalType
{
    // Starts async updates on construction and stops them on destruction, so drains deliver for
    // the whole lifetime of the object.
    LocalType() : type(new vynControllableLib::ParameterTypeInt(false)) { type->startAsyncUpdates(); }
    ~LocalType() { type->stopAsyncUpdates(); }
    ParameterTypeImpl::Ptr type;
};
} // namespace

// The queue accepts 65535 entries and refuses the next one. The refusal prints one line to
// std::cerr. The refused entry is never delivered, while each accepted one gives one call.
TEST(ParameterTypeQueue, AFullQueueDropsTheUpdateAndPrintsTheOverrunLineOnce)
{
    LocalType local;
    ParameterDef::Ptr p = local.type->createParameter("position");
    RecordingListener normal;
    p->addListener(&normal, false);

    CerrCapture cerr;
    // The streamed index names the first push that failed, should the queue fill early.
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(local.type->queueAsyncUpdate(p.get())) << i;
    EXPECT_FALSE(local.type->queueAsyncUpdate(p.get()));
    EXPECT_EQ(cerr.text(), "overrun in LockFreeParameterFifo, freespace is 1/65536\n");

    local.type->drainAsyncQueue();
    EXPECT_EQ(normal.count(), 65535) << "every queued change is notified once, the lost one never";
    EXPECT_TRUE(normal.allOnMessageThread());

    p->removeListener(&normal, false);
}

// Each case queues entries on a fresh type, drains twice and logs which listener each drain
// reached. The second drain shows what the first one left behind.
TEST(ParameterTypeQueue, DrainNotifiesQueuedEntriesInOrderUnlessWithdrawn)
{
    struct Case
    {
        const char* what;
        std::function<void(ParameterTypeImpl&, Parameter*, Parameter*)> act;
        std::vector<std::string> firstTick;
        std::vector<std::string> secondTick;
    };
    const Case cases[] = {
        {"a parameter queued twice is notified twice, in queue order",
         [](auto& t, auto* a, auto* b) { t.queueAsyncUpdate(a); t.queueAsyncUpdate(b); t.queueAsyncUpdate(a); },
         {"a", "b", "a"}, {}},
        {"removeFromAsyncQueue withdraws every entry of that parameter",
         [](auto& t, auto* a, auto* b) {
             t.queueAsyncUpdate(a); t.queueAsyncUpdate(b); t.queueAsyncUpdate(a);
             // Returns true because entries of a were found. Both entries of a go, and b's entry
             // between them stays.
             EXPECT_TRUE(t.removeFromAsyncQueue(a));
         },
         {"b"}, {}},
        {"clearAsyncQueue: the waiting entries are consumed and notify nobody",
         [](auto& t, auto* a, auto* b) { t.queueAsyncUpdate(a); t.queueAsyncUpdate(b); t.clearAsyncQueue(); },
         {}, {}},
        {"an entry queued by a listener during a drain waits for the next tick",
         [](auto& t, auto* a, auto*) { t.queueAsyncUpdate(a); },
         {"a"}, {"b"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LocalType local;
        ParameterDef::Ptr a = local.type->createParameter("a");
        ParameterDef::Ptr b = local.type->createParameter("b");
        std::vector<std::string> log;
        RecordingListener onA("a", &log), onB("b", &log);
        a->addListener(&onA, false);
        b->addListener(&onB, false);

        // The action queues b at most once, on a's first call, so the entry b waits in the queue
        // for the second drain.
        bool requeued = false;
        // The requeuing action is chosen by matching the case's description text, so renaming that
        // case would drop it.
        if (std::string(c.what).find("during a drain") != std::string::npos)
            onA.action = [&](Parameter::Ptr) {
                if (!std::exchange(requeued, true))
                    local.type->queueAsyncUpdate(b.get());
            };

        c.act(*local.type, a.get(), b.get());
        local.type->drainAsyncQueue();
        EXPECT_EQ(log, c.firstTick);
        log.clear();
        local.type->drainAsyncQueue();
        EXPECT_EQ(log, c.secondTick);

        a->removeListener(&onA, false);
        b->removeListener(&onB, false);
    }
}

// Both entries of a parameter destroyed before the drain are skipped. The drain delivers only the
// survivor's single entry, to the same listener.
TEST(ParameterTypeQueue, AParameterDestroyedBeforeTheDrainIsNotCalled)
{
    LocalType local;
    RecordingListener listener;
    {
        ParameterDef::Ptr doomed = local.type->createParameter("doomed");
        doomed->addListener(&listener, false);
        local.type->queueAsyncUpdate(doomed.get());
        local.type->queueAsyncUpdate(doomed.get());
        doomed->removeListener(&listener, false);
    }
    ParameterDef::Ptr survivor = local.type->createParameter("survivor");
    survivor->addListener(&listener, false);
    local.type->queueAsyncUpdate(survivor.get());

    local.type->drainAsyncQueue();
    ASSERT_EQ(listener.count(), 1);
    EXPECT_EQ(listener.callsSoFar().front(), survivor.get());
    survivor->removeListener(&listener, false);
}

// Each step records whether the timer runs after it. A stop with the count at zero changes
// nothing, so it cannot leave the next start still needing a second start.
TEST(ParameterTypeQueue, StartsAndStopsKeepTheTimerWhileStartsOutnumberStops)
{
    struct Step
    {
        const char* op;     // "start" or "stop"
        bool runningAfter;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"start twice, stop once: the timer keeps running; the second stop deletes it",
         {{"start", true}, {"start", true}, {"stop", true}, {"stop", false}}},
        {"a stop at zero is ignored, and the next start creates a timer",
         {{"stop", false}, {"stop", false}, {"start", true}, {"stop", false}}},
        {"stop after a balanced pair is ignored too",
         {{"start", true}, {"stop", false}, {"stop", false}, {"start", true}, {"stop", false}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh type per case, so the start count begins at zero with no timer.
        ParameterTypeImpl::Ptr type = new vynControllableLib::ParameterTypeFloat(false);
        EXPECT_FALSE(type->isUpdateTimerRunning());
        for (const auto& step : c.steps)
        {
            if (std::string(step.op) == "start")
                type->startAsyncUpdates();
            else
                type->stopAsyncUpdates();
            EXPECT_EQ(type->isUpdateTimerRunning(), step.runningAfter) << step.op;
        }
    }
}

// Queued entries survive a stopped timer. The drain before any start delivers nothing, the drain
// after start delivers the waiting entry, and after stop a new entry is held again.
TEST(ParameterTypeQueue, EntriesQueuedWhileStoppedWaitForTheNextStart)
{
    ParameterTypeImpl::Ptr type = new vynControllableLib::ParameterTypeInt(false);
    ParameterDef::Ptr p = type->createParameter("p");
    RecordingListener listener;
    p->addListener(&listener, false);

    type->queueAsyncUpdate(p.get());
    type->drainAsyncQueue();
    EXPECT_EQ(listener.count(), 0) << "no drain without a running timer";

    type->startAsyncUpdates();
    type->drainAsyncQueue();
    EXPECT_EQ(listener.count(), 1);
    type->stopAsyncUpdates();

    type->queueAsyncUpdate(p.get());
    type->drainAsyncQueue();
    EXPECT_EQ(listener.count(), 1);

    p->removeListener(&listener, false);
}

// Here no drain is called by hand. The running timer delivers the worker's change while the loop
// is pumped, and the call lands on the message thread.
TEST_F(TypesRunning, ARealTimerTickDeliversAWorkersChangeOnTheMessageThread)
{
    ParameterDef::Ptr p = vynControllableLib::floatType->createParameter("currentTime");
    RecordingListener normal;
    p->addListener(&normal, false);

    ASSERT_TRUE(runOnWorker([&] { p->getValue()->setDouble(1.5); }));
    EXPECT_TRUE(pumpUntil([&] { return normal.count() == 1; }, 500));
    EXPECT_TRUE(normal.allOnMessageThread());

    p->removeListener(&normal, false);
}

// Each of the eight shared types reports its kind and whether it is dynamic, has a default
// converter and no default modifier. A parameter created from it has a defined default whose text
// is the kind's zero, and a value that copies it. Only bool starts with choices.
TEST(ParameterTypes, TheEightTypesAndTheirDefaults)
{
    using namespace vynControllableLib;
    struct Case
    {
        const char* what;
        ParameterTypeImpl* type;
        bool isFloat, isString, isInt, isBool, isDynamic;
        juce::String defaultText;
    };
    const Case cases[] = {
        {"float", floatType.get(), true, false, false, false, false, "0"},
        {"string", stringType.get(), false, true, false, false, false, ""},
        {"int", intType.get(), false, false, true, false, false, "0"},
        {"bool", boolType.get(), false, false, false, true, false, "false"},
        {"dynamic float", dynamicFloatType.get(), true, false, false, false, true, "0"},
        {"dynamic string", dynamicStringType.get(), false, true, false, false, true, ""},
        {"dynamic int", dynamicIntType.get(), false, false, true, false, true, "0"},
        {"dynamic bool", dynamicBoolType.get(), false, false, false, true, true, "false"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.type, nullptr);
        EXPECT_EQ(c.type->isFloat(), c.isFloat);
        EXPECT_EQ(c.type->isString(), c.isString);
        EXPECT_EQ(c.type->isInt(), c.isInt);
        EXPECT_EQ(c.type->isBool(), c.isBool);
        EXPECT_EQ(c.type->isDynamic(), c.isDynamic);
        EXPECT_NE(c.type->getDefaultConverter(), nullptr);
        EXPECT_EQ(c.type->getDefaultModifier(), nullptr);

        ParameterDef::Ptr p = c.type->createParameter("p");
        // The default is defined and holds the kind's zero; the value copies it.
        EXPECT_FALSE(p->getDefaultValue()->isUndefined());
        EXPECT_EQ(p->getDefaultValue()->getString(), c.defaultText);
        EXPECT_EQ(p->getValue()->getString(), c.defaultText);
        EXPECT_EQ(p->getValueList()->size(), 0);
        // Bool parameters start with the two choices false and true; the other kinds start with
        // none.
        EXPECT_EQ(p->getChoices()->size(), c.isBool ? 2 : 0);
    }
}

// A new bool parameter has choices false then true, and defined limits false to true.
TEST(ParameterTypes, ABoolParameterStartsWithChoicesFalseTrueAndLimitsFalseTrue)
{
    ParameterDef::Ptr p = vynControllableLib::boolType->createParameter("flag");
    ASSERT_EQ(p->getChoices()->size(), 2);
    EXPECT_FALSE(p->getChoices()->get(0)->getBool());
    EXPECT_TRUE(p->getChoices()->get(1)->getBool());
    EXPECT_FALSE(p->getMinValue()->isUndefined());
    EXPECT_FALSE(p->getMinValue()->getBool());
    EXPECT_FALSE(p->getMaxValue()->isUndefined());
    EXPECT_TRUE(p->getMaxValue()->getBool());
}
