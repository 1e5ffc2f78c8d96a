// A chain shaped like the streaming file source's, built from the real
// parameter types: a position in samples whose maximum follows the length,
// and a time in seconds that forwards value and limits to the position.

#include "ParameterTestSupport.h"

#include "controllable/lib/ForwardingFloatParameterValue.h"
#include "controllable/lib/ForwardingIntParameterValue.h"
#include "controllable/lib/FloatShortcutValue.h"
#include "controllable/lib/IntShortcutValue.h"
#include "controllable/lib/ParameterTypes.h"
#include "controllable/lib/SamplesToSecondsModifier.h"
#include "controllable/lib/SecondsToTimeStringConverter.h"

#include <gtest/gtest.h>

namespace
{

using namespace vynControllableLib;
using vynControllableAPI::ParameterDef;
using vynControllableAPI::ParameterValue;

class FileSourceShapedChain : public ::testing::Test
{
protected:
    // Ten seconds at 44100, that is 441000 samples, long enough for the 0:01 and 0:02.5 cases and
    // short enough that 1:00 is clamped.
    static constexpr int kLengthSamples = 10 * 44100;

    void SetUp() override
    {
        length = intType->createParameter("length");
        length->getValue()->setInt(kLengthSamples);

        pos = intType->createParameter("pos");
        pos->getMinValue()->setInt(0);
        // The position's maximum now reads the length's value, so a change of the length moves the
        // limit.
        replace(*pos->getMaxValue(), new ForwardingIntParameterValue(pos.get(), length->getValue()));

        secs = floatType->createParameter("secs");
        // The modifier converts samples to seconds at the provider's fixed 44100.
        secs->setModifier(new SamplesToSecondsModifier(&provider));
        secs->setConverter(new SecondsToTimeStringConverter());
        // Value, minimum and maximum of the seconds each forward to the matching value of the
        // position, so a seconds limit is the position's limit converted.
        replace(*secs->getValue(), new ForwardingFloatParameterValue(secs.get(), pos->getValue()));
        replace(*secs->getMinValue(), new ForwardingFloatParameterValue(secs.get(), pos->getMinValue()));
        replace(*secs->getMaxValue(), new ForwardingFloatParameterValue(secs.get(), pos->getMaxValue()));

        // Forwarding values pull on their first read; do those reads now so
        // that the tests count only the notifications of their own changes.
        for (auto* parameter : { pos.get(), secs.get() })
            for (auto* value : { parameter->getValue(), parameter->getMinValue(), parameter->getMaxValue() })
                (void) value->getDouble();
    }

    // Wrapping the raw pointer in a Ptr first gives the replacement an owner from before
    // replaceWith runs until replace returns.
    static void replace(ParameterValue& old, ParameterValue* replacement)
    {
        const ParameterValue::Ptr keep = replacement;
        old.replaceWith(keep.get());
    }

    struct Rate44100 : SampleRateProvider
    {
        double getSampleRate() override { return 44100.0; }
    } provider;
    // Declared in the order of their dependence: forwarding values go before
    // the parameters they listen to.
    ParameterDef::Ptr length;
    ParameterDef::Ptr pos;
    ParameterDef::Ptr secs;
};

TEST_F(FileSourceShapedChain, ATimeTextSetsThePositionInSamplesWithinTheLength)
{
    // Written texts are parsed as time strings; read-back texts have the converter's padded format
    // with two leading spaces and three decimals.
    struct Case { const char* text; int expectedPos; const char* expectedText; const char* why; };
    // Worked numbers: 2.5 s × 44100 = 110250; 1:00 is 60 s = 2646000 samples, cut to 441000; -5 s
    // is cut to 0.
    const Case cases[] = {
        { "0:01.000", 44100, "  0:01.000", "one second is 44100 samples" },
        { "0:02.5", 110250, "  0:02.500", "a fraction of a second" },
        { "1:00", kLengthSamples, "  0:10.000", "past the length: clamped to the length through the forwarding maximum" },
        { "-5", 0, "  0:00.000", "before the start: clamped to the minimum" },
    };
    for (const auto& c : cases)
    {
        // setString returns 0 even when the value is clamped.
        EXPECT_EQ(secs->getValue()->setString(c.text), 0) << c.why;
        EXPECT_EQ(pos->getValue()->getInt(), c.expectedPos) << c.why;
        EXPECT_EQ(secs->getValue()->getString(), juce::String(c.expectedText)) << c.why;
    }
    // 441000 samples / 44100 = 10.0 s.
    EXPECT_EQ(secs->getMaxValue()->getDouble(), 10.0);

    pos->getValue()->setInt(kLengthSamples + 1000);
    EXPECT_EQ(pos->getValue()->getInt(), kLengthSamples) << "the position itself is clamped by the length";
}

TEST_F(FileSourceShapedChain, AChangeOfTheLengthReachesTheForwardingMaximum)
{
    kestrinTest::RecordingListener posListener;
    kestrinTest::RecordingListener secsListener;
    pos->addListener(&posListener, false);
    secs->addListener(&secsListener, false);
    (void) secs->getMaxValue()->getDouble();

    // 5 × 44100 = 220500 samples, half the length set in SetUp.
    length->getValue()->setInt(5 * 44100);
    EXPECT_GE(posListener.count(), 1);
    EXPECT_EQ(pos->getMaxValue()->getInt(), 5 * 44100);
    EXPECT_EQ(secs->getMaxValue()->getDouble(), 5.0);
    EXPECT_GE(secsListener.count(), 1) << "the seconds' maximum follows the position's maximum";

    // 7 s would be 308700 samples, which is above the new maximum of 220500, so the position stops
    // at that maximum.
    secs->getValue()->setDouble(7.0);
    EXPECT_EQ(pos->getValue()->getInt(), 5 * 44100);
    pos->removeListener(&posListener, false);
    secs->removeListener(&secsListener, false);
}

TEST_F(FileSourceShapedChain, AForwardingIntPushesItsOwnersMaximum)
{
    // capped's maximum of 100 is far under pos's forwarding maximum of 441000, so only the owner's
    // limit cuts the write.
    const ParameterDef::Ptr capped = intType->createParameter("capped");
    capped->getMaxValue()->setInt(100);
    const ForwardingIntParameterValue::Ptr forwarding =
        new ForwardingIntParameterValue(capped.get(), pos->getValue());
    // 150 is clamped to capped's 100 before it reaches pos, and pos accepts 100 unchanged.
    forwarding->setInt(150);
    EXPECT_EQ(pos->getValue()->getInt(), 100);
    EXPECT_EQ(forwarding->getInt(), 100);
}

TEST_F(FileSourceShapedChain, AShortcutOnThePositionWritesDirectlyAndNotifiesOnce)
{
    kestrinTest::RecordingListener posListener;
    pos->addListener(&posListener, false);
    IntShortcutValue shortcut;
    shortcut.retarget(pos->getValue());

    // 4410 samples is 0.1 s at 44100, as the seconds view shows.
    shortcut.set(4410);
    EXPECT_EQ(posListener.count(), 1);
    EXPECT_EQ(pos->getValue()->getInt(), 4410);
    EXPECT_EQ(secs->getValue()->getDouble(), 0.1);
    // Writing the same value again gives no second notification.
    shortcut.set(4410);
    EXPECT_EQ(posListener.count(), 1);
    pos->removeListener(&posListener, false);

    FloatShortcutValue seconds;
    seconds.retarget(secs->getValue());
    // The seconds value forwards to an Int position, so a Float shortcut cannot write it directly.
    EXPECT_EQ(seconds.getDirectValue(), nullptr) << "a Float shortcut over an Int position stays empty";
}

} // namespace
