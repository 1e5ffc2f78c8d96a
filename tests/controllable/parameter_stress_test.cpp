// Concurrency of the change path: workers change listened parameters while
// the message thread drains and changes registrations, controllables die on
// workers, and the queue overflows. Meant to run under ThreadSanitizer too.

#include "ParameterTestSupport.h"

#include "controllable/lib/BasicControllable.h"

#include <memory>

using namespace kestrinTest;
using vynControllableAPI::Parameter;
using vynControllableAPI::ParameterDef;

namespace
{
// Each worker changes a parameter of its own, so no two workers change the same one.
constexpr int kWorkers = 4;
} // namespace

TEST_F(TypesRunning, AnOverflowingQueueLosesExactlyTheCountedUpdates)
{
    // 4 × 17000 = 68000 changes against 65535 places, so 68000 − 65535 = 2465 updates are expected
    // to be lost.
    constexpr int kChangesPerWorker = 17000;   // 68,000 in all: more than the queue holds
    std::vector<ParameterDef::Ptr> parameters;
    std::vector<std::unique_ptr<RecordingListener>> immediate, normal;
    for (int w = 0; w < kWorkers; ++w)
    {
        parameters.push_back(vynControllableLib::intType->createParameter("p" + juce::String(w)));
        immediate.push_back(std::make_unique<RecordingListener>());
        normal.push_back(std::make_unique<RecordingListener>());
        // Passing true registers an immediate listener, which the test expects to hear all 17000
        // changes. Passing false registers a normal one, whose deliveries are checked against the
        // counted losses.
        parameters.back()->addListener(immediate.back().get(), true);
        parameters.back()->addListener(normal.back().get(), false);
    }

    // Each failed push writes one line to cerr, so the line count is the number of lost updates.
    CerrCapture cerr;
    {
        // The message thread stands still meanwhile, so nothing is drained.
        std::vector<std::unique_ptr<Worker>> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.push_back(std::make_unique<Worker>([p = parameters[w]] {
                for (int i = 1; i <= kChangesPerWorker; ++i)
                    p->getValue()->setInt(i);
            }));
        for (auto& worker : workers)
            worker->startThread();
        for (auto& worker : workers)
            ASSERT_TRUE(worker->waitForThreadToExit(60000));
    }

    const int total = kWorkers * kChangesPerWorker;
    // This count is right only if each change queues exactly one entry and nothing is popped while
    // the workers run.
    const int lost = cerr.lines();
    EXPECT_EQ(lost, total - 65535);

    auto delivered = [&] {
        int sum = 0;
        for (auto& l : normal)
            sum += l->count();
        return sum;
    };
    EXPECT_TRUE(pumpUntil([&] { return delivered() == total - lost; }, 60000));
    // Pumping on after the target is reached gives any surplus deliveries a chance to arrive, so
    // the next check would catch them.
    pumpFor(50);
    EXPECT_EQ(delivered(), total - lost) << "nothing lost beyond the counted overruns";

    for (int w = 0; w < kWorkers; ++w)
    {
        EXPECT_EQ(immediate[w]->count(), kChangesPerWorker) << "immediate listeners hear every change";
        // The listener vectors are destroyed before the parameters, in reverse order of
        // declaration, so the listeners are removed here first.
        parameters[w]->removeListener(immediate[w].get(), true);
        parameters[w]->removeListener(normal[w].get(), false);
    }
}

TEST_F(TypesRunning, WorkersChangeWhileTheMessageThreadDrainsRegistersAndControllablesDie)
{
    // 4 × 3000 = 12000 changes, plus 20 × 50 = 1000 from the doomed worker, stay under the queue's
    // 65535 even if nothing is drained, so no update is expected to be lost.
    constexpr int kChangesPerWorker = 3000;
    std::vector<ParameterDef::Ptr> parameters;
    std::vector<std::unique_ptr<RecordingListener>> counted;
    for (int w = 0; w < kWorkers; ++w)
    {
        parameters.push_back(vynControllableLib::intType->createParameter("p" + juce::String(w)));
        counted.push_back(std::make_unique<RecordingListener>());
        parameters.back()->addListener(counted.back().get(), false);
    }

    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(std::make_unique<Worker>([p = parameters[w]] {
            for (int i = 1; i <= kChangesPerWorker; ++i)
                p->getValue()->setInt(i);
        }));

    // Controllables whose listened parameters queue updates and are then
    // destroyed on a worker, while the message thread keeps draining.
    RecordingListener onDoomed;
    // It is atomic because the worker writes it and the test thread reads it.
    std::atomic<int> controllablesDestroyed{0};
    auto doomedWorker = std::make_unique<Worker>([&] {
        for (int round = 0; round < 20; ++round)
        {
            juce::ReferenceCountedObjectPtr<vynControllableLib::BasicControllable> c = new vynControllableLib::BasicControllable();
            auto* p = c->addParameter(vynControllableLib::floatType->createParameter("currentTime"), true);
            p->addListener(&onDoomed, false);
            for (int i = 1; i <= 50; ++i)
                p->getValue()->setDouble(i * 0.5);
            // Releasing c on the worker puts the controllable's end off the message thread, while
            // updates of p may still be waiting in the queue.
            c = nullptr;
            ++controllablesDestroyed;
        }
    });

    for (auto& worker : workers)
        worker->startThread();
    doomedWorker->startThread();

    // Meanwhile the message thread registers and removes listeners of the
    // same parameters and keeps the loop (and so the drains) running.
    RecordingListener churn;
    auto allDone = [&] {
        for (auto& worker : workers)
            if (!worker->done())
                return false;
        return doomedWorker->done();
    };
    // Adding and removing listeners alternates with 1 ms dispatch runs, so registration changes
    // fall between drains while the workers are still changing values.
    while (!allDone())
    {
        for (auto& p : parameters)
            p->addListener(&churn, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        for (auto& p : parameters)
            p->removeListener(&churn, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    EXPECT_EQ(controllablesDestroyed.load(), 20);

    auto delivered = [&] {
        int sum = 0;
        for (auto& l : counted)
            sum += l->count();
        return sum;
    };
    // Only the four counted listeners are summed; onDoomed is checked only for the thread it heard
    // on.
    EXPECT_TRUE(pumpUntil([&] { return delivered() == kWorkers * kChangesPerWorker; }, 60000))
        << "every change off the message thread reaches the normal listener once";
    EXPECT_TRUE(counted.front()->allOnMessageThread());
    EXPECT_TRUE(onDoomed.allOnMessageThread());

    // The counted listeners are destroyed before the parameters, so they are removed here.
    for (int w = 0; w < kWorkers; ++w)
        parameters[w]->removeListener(counted[w].get(), false);
}
