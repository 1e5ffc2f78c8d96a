#include "ParameterTestSupport.h"

#include "controllable/api/ParameterValueList.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/DispatchingControllable.h"
#include "controllable/lib/ForwardingControllable.h"
#include "controllable/lib/ForwardingStrategies.h"
#include "controllable/lib/SecondsToTimeStringConverter.h"
#include "controllable/lib/ValueModifierImpl.h"

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace kestrinTest;
using vynControllableAPI::Controllable;
using vynControllableAPI::Parameter;
using vynControllableAPI::ParameterDef;
using vynControllableLib::BasicControllable;

namespace
{
juce::ReferenceCountedObjectPtr<BasicControllable> makeSource(std::initializer_list<const char*> names, int firstValue)
{
    juce::ReferenceCountedObjectPtr<BasicControllable> c = new BasicControllable();
    int v = firstValue;
    for (const char* name : names)
    {
        auto* p = c->addParameter(vynControllableLib::intType->createParameter(name), true);
        p->getValue()->setInt(v++);
    }
    return c;
}

class Targets : public vynControllableLib::TargetProvider
{
public:
    juce::ReferenceCountedArray<Controllable>* getTargets() override { return &targets; }
    juce::ReferenceCountedArray<Controllable> targets;
};

std::vector<std::string> namesOf(Controllable& c)
{
    std::vector<std::string> out;
    for (auto* p : *c.getParameters())
        out.push_back(p->getName().toStdString());
    return out;
}
} // namespace

class Dispatching : public TypesRunning
{
protected:
    void SetUp() override
    {
        TypesRunning::SetUp();
        first = makeSource({"nextReadPosition", "totalLength"}, 10);
        second = makeSource({"totalLength", "TotalLength", "nextReadPosition", "gain"}, 20);
        provider.targets.add(first.get());
        provider.targets.add(second.get());
        dispatching = new vynControllableLib::DispatchingControllable(&provider, new vynControllableLib::ForwardToFirstStrategy());
    }
    void TearDown() override
    {
        dispatching = nullptr;
        provider.targets.clear();
        TypesRunning::TearDown();
    }

    juce::ReferenceCountedObjectPtr<BasicControllable> first, second;
    Targets provider;
    juce::ReferenceCountedObjectPtr<vynControllableLib::DispatchingControllable> dispatching;
};

TEST_F(Dispatching, ExposesOneDelegatePerNameInFirstSeenOrderOverTheFirstTargetThatHasIt)
{
    auto* own = dispatching->addParameter(vynControllableLib::floatType->createParameter("own"), false);

    EXPECT_EQ(namesOf(*dispatching),
              (std::vector<std::string>{"own", "nextReadPosition", "totalLength", "TotalLength", "gain"}));

    struct Row
    {
        const char* name;
        Parameter* expectedTarget;
    };
    const Row rows[] = {
        {"nextReadPosition", first->getParameter("nextReadPosition")},
        {"totalLength", first->getParameter("totalLength")},
        {"TotalLength", second->getParameter("TotalLength")},   // names differing in case are different names
        {"gain", second->getParameter("gain")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto* delegate = dynamic_cast<vynControllableLib::DelegatingParameter*>(dispatching->getParameter(row.name));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->getTarget(), row.expectedTarget);
        EXPECT_EQ(delegate->getValue(), row.expectedTarget->getValue());
        EXPECT_EQ(delegate->getType(), row.expectedTarget->getType());
        EXPECT_TRUE(delegate->getFlag()) << "the flag is the target's";
    }
    EXPECT_EQ(dispatching->getParameter("own"), own);
    EXPECT_EQ(dispatching->getParameter("nextreadposition"), nullptr);

    // Built once: a second lookup does not add more.
    EXPECT_EQ(dispatching->getParameters()->size(), 5);
}

TEST_F(Dispatching, ADelegateWritesItsTargetButIgnoresConverterAndModifier)
{
    auto* delegate = dynamic_cast<ParameterDef*>(dispatching->getParameter("totalLength"));
    ASSERT_NE(delegate, nullptr);
    auto* target = first->getParameter("totalLength");

    delegate->getValue()->setInt(1234);
    EXPECT_EQ(target->getValue()->getInt(), 1234);

    auto* converterBefore = target->getConverter();
    vynControllableAPI::ValueConverter::Ptr converter = new vynControllableLib::SecondsToTimeStringConverter();
    vynControllableAPI::ValueModifier::Ptr modifier = new vynControllableLib::ValueModifierImpl();
    delegate->setConverter(converter.get());
    delegate->setModifier(modifier.get());
    EXPECT_EQ(target->getConverter(), converterBefore);
    EXPECT_EQ(target->getModifier(), nullptr);
    EXPECT_EQ(delegate->getConverter(), converterBefore);
}

TEST_F(Dispatching, ADelegateAnnouncesTargetChangesOnTheMessageThread)
{
    auto* delegate = dispatching->getParameter("nextReadPosition");
    auto* target = first->getParameter("nextReadPosition");
    RecordingListener listener;
    delegate->addListener(&listener, false);

    target->getValue()->setInt(99);
    EXPECT_EQ(listener.count(), 1) << "a change on the message thread is announced before the call returns";

    ASSERT_TRUE(runOnWorkerWithoutPumping([&] { target->getValue()->setInt(100); }));
    EXPECT_EQ(listener.count(), 1) << "off the message thread: only at the next tick";
    vynControllableLib::intType->drainAsyncQueue();
    EXPECT_EQ(listener.count(), 2);
    EXPECT_TRUE(listener.allOnMessageThread());

    delegate->removeListener(&listener, false);
}

TEST_F(Dispatching, DescribeListsEveryParameterWithItsValueText)
{
    EXPECT_EQ(dispatching->describe(), "controllable defines 4 parameters:\n"
                                       "nextReadPosition=10\n"
                                       "totalLength=11\n"
                                       "TotalLength=21\n"
                                       "gain=23\n");

    juce::ReferenceCountedObjectPtr<BasicControllable> empty = new BasicControllable();
    EXPECT_EQ(empty->describe(), "controllable defines 0 parameters:\n");
    EXPECT_EQ(empty->getParameter("anything"), nullptr);
}

TEST_F(Dispatching, AMultiTargetParameterCopiesTheFirstTargetsValueIntoTheOthers)
{
    vynControllableLib::ForwardToFirstStrategy strategy;
    strategy.incReferenceCount(); // on the stack: nobody may delete it
    juce::ReferenceCountedObjectPtr<Parameter> multi =
        strategy.createMultiTargetParameter(first->getParameter("totalLength"), provider.targets);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getName(), "totalLength");

    multi->getValue()->setInt(500);
    EXPECT_EQ(first->getParameter("totalLength")->getValue()->getInt(), 500);
    EXPECT_EQ(second->getParameter("totalLength")->getValue()->getInt(), 500);
    EXPECT_EQ(second->getParameter("TotalLength")->getValue()->getInt(), 21);

    first->getParameter("totalLength")->getValue()->setInt(7);
    EXPECT_EQ(second->getParameter("totalLength")->getValue()->getInt(), 7);

    EXPECT_EQ(strategy.createMultiTargetParameter(makeSource({"elsewhere"}, 0)->getParameter("elsewhere"),
                                                  provider.targets),
              nullptr)
        << "no controllable has the name: no parameter";
    multi = nullptr;
    strategy.decReferenceCountWithoutDeleting();
}

TEST(ForwardingControllable, ExposesItsTargetsParametersOrNone)
{
    juce::ReferenceCountedObjectPtr<vynControllableLib::ForwardingControllable> forwarding =
        new vynControllableLib::ForwardingControllable();
    EXPECT_EQ(forwarding->getParameters()->size(), 0);

    auto source = makeSource({"a", "b"}, 1);
    forwarding->setTarget(source.get());
    EXPECT_EQ(namesOf(*forwarding), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(forwarding->getParameter("b"), source->getParameter("b"));

    forwarding->setTarget(nullptr);
    EXPECT_EQ(forwarding->getParameters()->size(), 0);
}

//==============================================================================
// Destroying controllables away from the message thread.

TEST(ControllableDestruction, WithoutListenedParametersAWorkerNeedsNoMessageThread)
{
    auto source = makeSource({"a", "b"}, 0);
    Worker worker([&] { source = nullptr; });
    worker.startThread();
    // The main thread does not pump: only a lock-free release can finish.
    const bool finished = worker.waitForThreadToExit(5000);
    if (!finished)
        pumpUntil([&] { return worker.done(); }, 5000);
    EXPECT_TRUE(finished);
}

TEST(ControllableDestruction, WithAListenedParameterAWorkerWaitsForTheMessageThread)
{
    auto source = makeSource({"a", "b"}, 0);
    RecordingListener listener;
    source->getParameter("b")->addListener(&listener, true);
    Parameter::Ptr keep = source->getParameter("b");

    Worker worker([&] { source = nullptr; });
    worker.startThread();
    EXPECT_FALSE(worker.waitForThreadToExit(200)) << "the release waits for the message-manager lock";
    EXPECT_TRUE(pumpUntil([&] { return worker.done(); }, 5000));
    keep->removeListener(&listener, true);
}

TEST(ControllableDestruction, AThreadNotStartedByJuceCompletesOnceTheMessageThreadPumps)
{
    auto source = makeSource({"a"}, 0);
    RecordingListener listener;
    Parameter::Ptr keep = source->getParameter("a");
    keep->addListener(&listener, false);

    std::atomic<bool> done{false};
    std::thread plain([&] {
        source = nullptr;
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 5000));
    plain.join();
    keep->removeListener(&listener, false);
}

TEST(ControllableDestructionDeathTest, WithoutAMessageManagerNoLockIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(10); // a hang ends the child with SIGALRM
            juce::MessageManager::deleteInstance();
            auto source = makeSource({"a"}, 0);
            RecordingListener listener;
            source->getParameter("a")->addListener(&listener, true);
            source->getParameter("a")->getValue()->setInt(3);
            // A change on a worker must not make a message manager (and that
            // worker its message thread) either.
            std::thread changer([&] { source->getParameter("a")->getValue()->setInt(4); });
            changer.join();
            const bool heard = listener.count() == 2 && listener.noneOnMessageThread()
                               && juce::MessageManager::getInstanceWithoutCreating() == nullptr;
            std::thread plain([&] { source = nullptr; });
            plain.join();
            std::_Exit(heard ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
