/*
 * Checks automation handles that tie a framework parameter to a host processor's parameter index
 * 0. Bound builds a parameter with limits and optional choices, creates its handle, and points the
 * processor back at that handle. As a result, every value a handle setter normalizes and hands to
 * the host returns through setFromHost, is denormalized and is stored in the parameter. The
 * normalizers are also tested on their own for empty ranges, NaN, clamping and choice lists. The
 * last tests cover handle naming, replacement, and whether a handle keeps its parameter alive.
 */
#include "ParameterTestSupport.h"

#include "controllable/api/ParameterValueList.h"
#include "controllable/lib/AutomationNormalizers.h"
#include "controllable/lib/BasicAutomationHandle.h"
#include "controllable/lib/ValueHoldingParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

using namespace kestrinTest;
using vynControllableAPI::AutomationHandle;
using vynControllableAPI::ParameterDef;

namespace
{
// A processor on JUCE's legacy, index-based parameter path: what the handle
// hands it comes straight back to the handle, as a host's automation would.
class LoopbackProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "loopback"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    // setParameter and getNumParameters belong to JUCE's deprecated index-based API, so
    // deprecation warnings are silenced around them.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    int getNumParameters() override { return 1; }
    // Every value is logged, whatever its index, but only index 0 with a bound handle is fed back
    // to the parameter.
    void setParameter(int index, float newValue) override
    {
        handedOver.push_back(newValue);
        if (index == 0 && handle != nullptr)
            handle->setFromHost(newValue);
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    AutomationHandle* handle = nullptr;
    std::vector<float> handedOver;
};

struct Bound
{
    // Limits and choices are set before the handle is created, so the handle is made from a fully
    // configured parameter. The handle receives no normalizer of its own.
    Bound(vynControllableLib::ParameterTypeImpl* type, double minimum, double maximum,
          std::initializer_list<double> choices = {})
        : parameter(type->createParameter("param"))
    {
        parameter->getMinValue()->setDouble(minimum);
        parameter->getMaxValue()->setDouble(maximum);
        for (double c : choices)
            parameter->getChoices()->addDouble(c);
        handle = parameter->createAutomationHandle(&processor, 0, "", nullptr);
        processor.handle = handle;
        parameter->addListener(&listener, false);
    }
    // Members are destroyed after this body runs, listener before parameter, so the listener must
    // be removed here while the parameter may still be held elsewhere.
    ~Bound() { parameter->removeListener(&listener, false); }

    LoopbackProcessor processor;
    ParameterDef::Ptr parameter;
    AutomationHandle* handle;
    RecordingListener listener;
};
} // namespace

TEST(Automation, HandlesHandTheHostNormalizedValuesAndStoreWhatComesBack)
{
    {
        SCOPED_TRACE("Float 0..10");
        Bound b(vynControllableLib::floatType.get(), 0.0, 10.0);
        // 2.5 in 0..10 is handed over as 0.25; that value comes straight back through setFromHost
        // and is stored as 2.5.
        b.handle->setDouble(2.5);
        ASSERT_EQ(b.processor.handedOver.size(), 1u);
        EXPECT_FLOAT_EQ(b.processor.handedOver[0], 0.25f);
        EXPECT_DOUBLE_EQ(b.parameter->getValue()->getDouble(), 2.5);
        EXPECT_EQ(b.listener.count(), 1);
        // Passing back the same normalized value causes no second notification, which shows a real
        // change is required.
        b.handle->setFromHost(0.25f);
        EXPECT_EQ(b.listener.count(), 1) << "the same value again notifies nobody";
        EXPECT_FLOAT_EQ(b.handle->getNormalizedValue(), 0.25f);
        EXPECT_FLOAT_EQ(b.handle->getNormalizedDefault(), 0.0f);
    }
    {
        SCOPED_TRACE("Int 0..4: halves round to even");
        Bound b(vynControllableLib::intType.get(), 0, 4);
        // Worked values: 0.375 x 4 = 1.5 and 0.625 x 4 = 2.5, and both store 2, the even
        // neighbour.
        b.handle->setFromHost(0.375f);
        EXPECT_EQ(b.parameter->getValue()->getInt(), 2);
        b.handle->setFromHost(0.625f);
        EXPECT_EQ(b.parameter->getValue()->getInt(), 2);
        // 3 over 0..4 is handed over as 3 / 4 = 0.75.
        b.handle->setInt(3);
        EXPECT_FLOAT_EQ(b.processor.handedOver.back(), 0.75f);
        EXPECT_EQ(b.parameter->getValue()->getInt(), 3);
    }
    {
        SCOPED_TRACE("setInt reads the limits as ints: a Float maximum of 10.6 counts as 11");
        Bound b(vynControllableLib::floatType.get(), 0.0, 10.6);
        b.handle->setInt(5);
        EXPECT_FLOAT_EQ(b.processor.handedOver.front(), 5.0f / 11.0f);
    }
    {
        SCOPED_TRACE("Bool: only above one half is true");
        Bound b(vynControllableLib::boolType.get(), 0, 1);
        // Exactly 0.5 stays false; 0.51 becomes true and then normalizes to 1.0.
        b.handle->setFromHost(0.5f);
        EXPECT_FALSE(b.parameter->getValue()->getBool());
        b.handle->setFromHost(0.51f);
        EXPECT_TRUE(b.parameter->getValue()->getBool());
        EXPECT_FLOAT_EQ(b.handle->getNormalizedValue(), 1.0f);
        b.handle->setBool(false);
        EXPECT_FLOAT_EQ(b.processor.handedOver.back(), 0.0f);
        EXPECT_FALSE(b.parameter->getValue()->getBool());
    }
    {
        SCOPED_TRACE("Float with choices 1, 2, 4");
        Bound b(vynControllableLib::floatType.get(), 0.0, 10.0, {1.0, 2.0, 4.0});
        auto* handle = dynamic_cast<vynControllableLib::BasicAutomationHandle*>(b.handle);
        ASSERT_NE(handle, nullptr);
        // Builds a separate list-entry value owned by the parameter, so normalizing it does not
        // change the parameter's own value.
        auto normalizeOf = [&](double v) {
            vynControllableAPI::ParameterValue::Ptr value = vynControllableLib::floatType->createValue(b.parameter.get(), vynControllableAPI::roleValueListEntry);
            value->setDouble(v);
            return handle->normalize(value.get());
        };
        // Choices 1, 2 and 4 sit at indices 0, 1 and 2, so index 1 normalizes to 1 / 2 = 0.5.
        EXPECT_FLOAT_EQ(normalizeOf(2.000005), 0.5f) << "within 1e-5 of a choice";
        EXPECT_FLOAT_EQ(normalizeOf(3.0), 0.5f) << "the last choice below";
        EXPECT_FLOAT_EQ(normalizeOf(0.5), 0.0f) << "below every choice: clamped to 0";
        // 0.8 spread over indices 0..2 is 1.6, and the stored value is the choice at index 2,
        // which is 4.0.
        b.handle->setFromHost(0.8f);
        EXPECT_DOUBLE_EQ(b.parameter->getValue()->getDouble(), 4.0);
    }
}

TEST(Automation, NormalizedValuesStayFiniteAndWithinZeroToOne)
{
    vynControllableLib::LinearAutomationNormalizer linear;
    vynControllableLib::BoolAutomationNormalizer boolean;
    ParameterDef::Ptr one = vynControllableLib::floatType->createParameter("one");
    one->getChoices()->addDouble(3.0);
    vynControllableLib::ChoiceAutomationNormalizer singleChoice(one.get());
    ParameterDef::Ptr none = vynControllableLib::floatType->createParameter("none");
    vynControllableLib::ChoiceAutomationNormalizer noChoice(none.get());

    struct Case
    {
        const char* what;
        float got;
        float expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked cases: with both limits at 0 there is no width, so 5 normalizes to 0; 7.5 over 0..10
    // gives 0.75.
    const Case cases[] = {
        {"a range without width (both limits undefined read 0)", linear.normalize(5.0, 0.0, 0.0), 0.0f},
        {"a range without width at its only value", linear.normalize(0.0, 0.0, 0.0), 0.0f},
        {"not a number", linear.normalize(nan, 0.0, 1.0), 0.0f},
        {"below the minimum", linear.normalize(-1.0, 0.0, 10.0), 0.0f},
        {"above the maximum", linear.normalize(11.0, 0.0, 10.0), 1.0f},
        {"inside the range", linear.normalize(7.5, 0.0, 10.0), 0.75f},
        {"a single choice", singleChoice.normalize(3.0, 0.0, 1.0), 0.0f},
        {"no choice at all", noChoice.normalize(3.0, 0.0, 1.0), 0.0f},
        {"a bool above one", boolean.normalize(2.0, 0.0, 1.0), 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // 0.5 over 2..4 gives 2 + 0.5 x 2 = 3.
    EXPECT_DOUBLE_EQ(linear.denormalize(0.5f, 2.0, 4.0), 3.0);
    EXPECT_DOUBLE_EQ(linear.denormalize(0.25f, 0.0, 10.0), 2.5);
    EXPECT_DOUBLE_EQ(noChoice.denormalize(0.7f, -3.0, 1.0), -3.0) << "an empty list gives the minimum";
    EXPECT_DOUBLE_EQ(singleChoice.denormalize(1.0f, 0.0, 1.0), 3.0);
    // With one choice, any input, NaN included, maps to that choice.
    EXPECT_DOUBLE_EQ(singleChoice.denormalize(std::numeric_limits<float>::quiet_NaN(), 0.0, 1.0), 3.0);
}

TEST(Automation, GuardsForEdgeCasesOfTheBoundParameter)
{
    {
        SCOPED_TRACE("a choice list emptied after the handle was made denormalizes to the minimum");
        Bound b(vynControllableLib::floatType.get(), 1.5, 10.0, {2.0, 3.0});
        // Choices are cleared after the handle exists, so the handle must cope with an empty list
        // at call time.
        b.parameter->getChoices()->clear();
        b.handle->setFromHost(0.9f);
        EXPECT_DOUBLE_EQ(b.parameter->getValue()->getDouble(), 1.5);
    }
    {
        SCOPED_TRACE("setDouble beyond the int range saturates instead of wrapping");
        // The limits start at 0 and are then widened to the whole int range, so that 1e10 and
        // -1e10 lie outside it.
        Bound b(vynControllableLib::intType.get(), 0, 0);
        b.parameter->getMinValue()->setInt(std::numeric_limits<int>::min());
        b.parameter->getMaxValue()->setInt(std::numeric_limits<int>::max());
        b.handle->setDouble(1e10);
        EXPECT_FLOAT_EQ(b.processor.handedOver.back(), 1.0f);
        b.handle->setDouble(-1e10);
        EXPECT_FLOAT_EQ(b.processor.handedOver.back(), 0.0f);
        b.handle->setDouble(std::numeric_limits<double>::quiet_NaN());
        // NaN is read as 0, and (0 - INT_MIN) / (INT_MAX - INT_MIN) is about 0.5.
        EXPECT_FLOAT_EQ(b.processor.handedOver.back(), 0.5f) << "NaN counts as 0, the middle of this range";
    }
    {
        SCOPED_TRACE("a text parameter normalizes to 0 and ignores the host");
        LoopbackProcessor processor;
        ParameterDef::Ptr text = vynControllableLib::stringType->createParameter("audioFileName");
        text->getValue()->setString("abc");
        auto* handle = text->createAutomationHandle(&processor, 0, "", nullptr);
        processor.handle = handle;
        EXPECT_EQ(handle->getNormalizedValue(), 0.0f);
        EXPECT_EQ(handle->getNormalizedDefault(), 0.0f);
        // A host value of 1.0 must leave the string untouched.
        handle->setFromHost(1.0f);
        EXPECT_EQ(text->getValue()->getString(), "abc");
    }
}

TEST(Automation, TheParameterKeepsItsNewestHandleNamedAfterItWhenUnnamed)
{
    LoopbackProcessor processor;
    ParameterDef::Ptr p = vynControllableLib::floatType->createParameter("gain");
    auto* unnamed = p->createAutomationHandle(&processor, 0, "", nullptr);
    EXPECT_EQ(unnamed->getName(), "gain");
    EXPECT_EQ(unnamed->getParameter(), p.get());
    EXPECT_EQ(p->getAutomationHandle(), unnamed);

    // A second handle, this one named and given its own normalizer, replaces the first as the
    // parameter's handle.
    auto* named = p->createAutomationHandle(&processor, 0, "Volume", new vynControllableLib::LinearAutomationNormalizer());
    EXPECT_EQ(named->getName(), "Volume");
    EXPECT_EQ(p->getAutomationHandle(), named);

    p->removeAutomationHandle();
    EXPECT_EQ(p->getAutomationHandle(), nullptr);
}

TEST(Automation, AParameterWithAHandleIsStillReleasedWithItsLastReference)
{
    // Sets the caller's flag in its destructor, so the test can see when the parameter is actually
    // freed.
    class Tracked : public vynControllableLib::ValueHoldingParameter
    {
    public:
        explicit Tracked(bool& flag)
            : ValueHoldingParameter("tracked", vynControllableLib::floatType.get(), nullptr), destroyed(flag)
        {
        }
        ~Tracked() override { destroyed = true; }

    private:
        bool& destroyed;
    };

    bool destroyed = false;
    LoopbackProcessor processor;
    ParameterDef::Ptr p = new Tracked(destroyed);
    p->createAutomationHandle(&processor, 0, "", nullptr);
    // Dropping the only Ptr must destroy the parameter even though its handle still exists.
    p = nullptr;
    EXPECT_TRUE(destroyed) << "the handle does not keep its parameter alive";
}
