// Per-block cost of reading and writing a parameter's stored number from a
// worker thread: through a shortcut value (direct field, chain modifiers)
// against the value's own virtual getter and setter.

#include "controllable/lib/FloatShortcutValue.h"
#include "controllable/lib/ForwardingFloatParameterValue.h"
#include "controllable/lib/ParameterTypes.h"
#include "controllable/lib/SamplesToSecondsModifier.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace vynControllableLib;

// Reports a fixed rate of 44100, so the modifier built on it sees the same rate on every call.
struct Rate44100 : SampleRateProvider
{
    double getSampleRate() override { return 44100.0; }
};

void BM_ShortcutGet(benchmark::State& state)
{
    const vynControllableAPI::ParameterDef::Ptr parameter = floatType->createParameter("time");
    parameter->getValue()->setDouble(1.0);
    FloatShortcutValue shortcut;
    shortcut.retarget(parameter->getValue());
    for (auto _ : state)
        benchmark::DoNotOptimize(shortcut.get());
}
BENCHMARK(BM_ShortcutGet);

// The set before the loop stores 1.0, so each timed set writes a number equal to the stored one;
// BM_VirtualSetDoubleUnchanged times the same case through setDouble.
void BM_ShortcutSetUnchanged(benchmark::State& state)
{
    const vynControllableAPI::ParameterDef::Ptr parameter = floatType->createParameter("time");
    FloatShortcutValue shortcut;
    shortcut.retarget(parameter->getValue());
    shortcut.set(1.0);
    for (auto _ : state)
        shortcut.set(1.0);
}
BENCHMARK(BM_ShortcutSetUnchanged);

void BM_ShortcutGetThroughForwardingAndModifier(benchmark::State& state)
{
    // Declared first, so it is destroyed after the parameters whose modifier was handed its
    // address.
    Rate44100 provider;
    const vynControllableAPI::ParameterDef::Ptr samples = floatType->createParameter("samples");
    samples->setModifier(new SamplesToSecondsModifier(&provider));
    samples->getValue()->setDouble(1.0);
    // The shortcut is aimed at a forwarding value made from this outer parameter and the samples
    // parameter's value, which carries the modifier, so the timed read starts at the forwarding
    // value rather than at a plain one.
    const vynControllableAPI::ParameterDef::Ptr outer = floatType->createParameter("outer");
    const ForwardingFloatParameterValue::Ptr forwarding =
        new ForwardingFloatParameterValue(outer.get(), samples->getValue());
    FloatShortcutValue shortcut;
    shortcut.retarget(forwarding.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(shortcut.get());
}
BENCHMARK(BM_ShortcutGetThroughForwardingAndModifier);

void BM_VirtualGetDouble(benchmark::State& state)
{
    const vynControllableAPI::ParameterDef::Ptr parameter = floatType->createParameter("time");
    parameter->getValue()->setDouble(1.0);
    // Taken once outside the loop, so the loop times only the virtual call.
    auto* value = parameter->getValue();
    for (auto _ : state)
        benchmark::DoNotOptimize(value->getDouble());
}
BENCHMARK(BM_VirtualGetDouble);

void BM_VirtualSetDoubleUnchanged(benchmark::State& state)
{
    const vynControllableAPI::ParameterDef::Ptr parameter = floatType->createParameter("time");
    auto* value = parameter->getValue();
    value->setDouble(1.0);
    for (auto _ : state)
        value->setDouble(1.0);
}
BENCHMARK(BM_VirtualSetDoubleUnchanged);

} // namespace

BENCHMARK_MAIN();
