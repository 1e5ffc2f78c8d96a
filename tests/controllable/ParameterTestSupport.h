#pragma once

// Listeners and workers for the framework's tests.

#include "MessageThread.h"
#include "../CerrCapture.h"

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/lib/ParameterTypes.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace kestrinTest
{

// Records every call it gets (safe on any thread) and runs an optional
// action inside the call.
class RecordingListener : public vynControllableAPI::ParameterChangeListener
{
public:
    explicit RecordingListener(std::string listenerName = {}, std::vector<std::string>* sharedLog = nullptr)
        : name(std::move(listenerName)), log(sharedLog)
    {
    }

    void parameterChanged(vynControllableAPI::Parameter::Ptr parameter) override
    {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            calls.push_back(parameter.get());
            onMessageThread.push_back(juce::MessageManager::existsAndIsCurrentThread());
            if (log != nullptr)
                log->push_back(name);
        }
        if (action)
            action(parameter);
    }

    int count() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return static_cast<int>(calls.size());
    }

    std::vector<vynControllableAPI::Parameter*> callsSoFar() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }

    bool allOnMessageThread() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        for (bool b : onMessageThread)
            if (!b)
                return false;
        return true;
    }

    bool noneOnMessageThread() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        for (bool b : onMessageThread)
            if (b)
                return false;
        return true;
    }

    std::function<void(vynControllableAPI::Parameter::Ptr)> action;

private:
    std::string name;
    std::vector<std::string>* log;
    mutable std::mutex mutex;
    std::vector<vynControllableAPI::Parameter*> calls;
    std::vector<bool> onMessageThread;
};

// A juce::Thread that runs one job and reports when it is done. Join it only
// after pumping until done(): the job may need the message thread.
class Worker : public juce::Thread
{
public:
    explicit Worker(std::function<void()> workToDo) : juce::Thread("test worker"), work(std::move(workToDo)) {}
    ~Worker() override { stopThread(-1); }

    void run() override
    {
        work();
        finished = true;
    }

    bool done() const { return finished.load(); }

private:
    std::function<void()> work;
    std::atomic<bool> finished{false};
};

// Runs job on a worker and pumps the message loop until it has finished.
inline bool runOnWorker(std::function<void()> job, int timeoutMs = 5000)
{
    Worker worker(std::move(job));
    worker.startThread();
    const bool finished = pumpUntil([&] { return worker.done(); }, timeoutMs);
    worker.stopThread(-1);
    return finished;
}

// Runs job on a worker while the message loop stands still, so that no
// timer tick can drain in between. Only for jobs that never need the
// message thread.
inline bool runOnWorkerWithoutPumping(std::function<void()> job, int timeoutMs = 5000)
{
    Worker worker(std::move(job));
    worker.startThread();
    return worker.waitForThreadToExit(timeoutMs);
}

// Starts the update timers of the eight types for one test and leaves their
// queues empty behind it.
class TypesRunning : public ::testing::Test
{
protected:
    void SetUp() override { vynControllableLib::startAsyncParameterUpdates(); }
    void TearDown() override
    {
        for (auto* type : allTypes())
        {
            type->clearAsyncQueue();
            type->drainAsyncQueue();
        }
        vynControllableLib::stopAsyncParameterUpdates();
    }

    static std::vector<vynControllableLib::ParameterTypeImpl*> allTypes()
    {
        using namespace vynControllableLib;
        return {floatType.get(),        stringType.get(),        intType.get(),        boolType.get(),
                dynamicFloatType.get(), dynamicStringType.get(), dynamicIntType.get(), dynamicBoolType.get()};
    }
};

} // namespace kestrinTest
