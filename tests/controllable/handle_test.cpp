/*
 * Tests the parameter handles, which are typed wrappers that read and write a parameter
 * definition's default, value, limits, choices and list entries. Most cases create a parameter
 * from one of the library's types, wrap it in a handle, and check what both the wrapper and the
 * definition then report. They cover listener counts, forwarding one handle's value and limits to
 * another's through a samples-to-seconds modifier, and the raw pointer into the current value.
 * They also cover entries read by index at the time of reading, and wrappers or handles over null
 * that read as zero and ignore writes.
 */
#include "ParameterTestSupport.h"

#include "controllable/api/ParameterValueList.h"
#include "controllable/handle/ParameterHandles.h"
#include "controllable/lib/RelaxedAccess.h"
#include "controllable/lib/SamplesToSecondsModifier.h"

using namespace kestrinTest;
using namespace vynControllableHandle;
using vynControllableAPI::ParameterDef;

namespace
{
// The sample rate is fixed at 44100 so that the seconds-to-samples conversion in the forwarding
// test gives exact whole numbers.
struct FixedRate : vynControllableLib::SampleRateProvider
{
    double getSampleRate() override { return 44100.0; }
};
} // namespace

TEST(Handles, ADefaultWrapperSetsDefaultAndValueAValueWrapperOnlyTheValue)
{
    FloatParamDefHandle h(vynControllableLib::floatType->createParameter("gain"));
    RecordingListener listener;
    h.def->addListener(&listener, false);

    h.defaultValue.set(0.5);
    EXPECT_DOUBLE_EQ(h.def->getDefaultValue()->getDouble(), 0.5);
    EXPECT_DOUBLE_EQ(h.value.get(), 0.5);
    EXPECT_EQ(listener.count(), 2) << "the default and the value each announce their change";

    h.value.set(0.25);
    EXPECT_DOUBLE_EQ(h.defaultValue.get(), 0.5);
    EXPECT_DOUBLE_EQ(h.getValue(), 0.25);

    // The maximum is lowered to 0.3 before the write, so the 0.9 written next has a limit to be
    // clamped to.
    h.maxValue.set(0.3);
    h.setValue(0.9);
    EXPECT_DOUBLE_EQ(h.value.get(), 0.3) << "writes pass through the limits";
    // The listener is removed before the local object it points to is destroyed at the end of the
    // test.
    h.def->removeListener(&listener, false);
}

TEST(Handles, ForwardingSecondsToSamplesAcrossKinds)
{
    FixedRate rate;
    IntParamDefHandle position(vynControllableLib::intType->createParameter("nextReadPosition"));
    FloatParamDefHandle seconds(vynControllableLib::floatType->createParameter("nextReadSeconds"));
    position.minValue.set(0);
    position.maxValue.set(441000);

    seconds.value.forwardTo(position.value);
    seconds.minValue.forwardTo(position.minValue);
    seconds.maxValue.forwardTo(position.maxValue);
    // At 44100 samples per second, the modifier maps 1.5 s to 66150 samples. It also reads 88200
    // samples back as 2.0 s and the forwarded maximum of 441000 samples as 10.0 s.
    seconds.def->setModifier(new vynControllableLib::SamplesToSecondsModifier(&rate));

    EXPECT_EQ(seconds.def->getValue(), seconds.value.getParameterValue()) << "the wrapper views the forwarding value";
    EXPECT_EQ(seconds.value.getParameterValue()->getRole(), vynControllableAPI::roleValue);
    EXPECT_EQ(seconds.maxValue.getParameterValue()->getRole(), vynControllableAPI::roleMaximum);

    seconds.value.set(1.5);
    EXPECT_EQ(position.value.get(), 66150);

    position.value.set(88200);
    EXPECT_DOUBLE_EQ(seconds.value.get(), 2.0);
    EXPECT_DOUBLE_EQ(seconds.maxValue.get(), 10.0);

    // 60 s would be 2646000 samples, which is above the forwarded maximum of 441000, so the stored
    // position ends up at that maximum.
    seconds.value.set(60.0);
    EXPECT_EQ(position.value.get(), 441000) << "clamped to the forwarded maximum";
}

TEST(Handles, RawValuePointsIntoTheCurrentValueOnlyWhileItIsCurrent)
{
    IntParamDefHandle plain(vynControllableLib::intType->createParameter("totalLength"));
    ASSERT_NE(plain.rawValue(), nullptr);
    vynControllableLib::relaxedStore(*plain.rawValue(), 1234);
    EXPECT_EQ(plain.value.get(), 1234) << "a direct write bypasses notification but is read back";

    IntParamDefHandle dynamic(vynControllableLib::dynamicIntType->createParameter("dynamic"));
    EXPECT_EQ(dynamic.rawValue(), nullptr);
    FloatParamDefHandle dynamicFloat(vynControllableLib::dynamicFloatType->createParameter("dynamicFloat"));
    EXPECT_EQ(dynamicFloat.rawValue(), nullptr);

    // Replacing the current value object leaves the address it was built on
    // behind: the handle stops handing it out.
    FloatParamDefHandle seconds(vynControllableLib::floatType->createParameter("nextReadSeconds"));
    auto* before = seconds.rawValue();
    ASSERT_NE(before, nullptr);
    auto* originalValue = seconds.def->getValue();
    seconds.value.forwardTo(plain.value);
    EXPECT_NE(seconds.def->getValue(), originalValue);
    EXPECT_EQ(seconds.rawValue(), nullptr);

    IntParamDefHandle replaced(vynControllableLib::intType->createParameter("replaced"));
    ASSERT_NE(replaced.rawValue(), nullptr);
    // replace installs a freshly created value object in place of the current one, so the handle
    // withholds the old address just as it does after forwarding.
    replaced.value.replace(vynControllableLib::intType->createValue(replaced.def, vynControllableAPI::roleValue));
    EXPECT_EQ(replaced.rawValue(), nullptr);
}

TEST(Handles, ChoicesAndListEntriesAreReadWhenAsked)
{
    IntParamDefHandle h(vynControllableLib::intType->createParameter("mode"));
    // The wrapper is made while the choice list is still empty. It keeps only the index, so later
    // additions change what it reads.
    auto third = h.choices.getChoice(2);
    EXPECT_EQ(third.get(), 0) << "no such entry yet";

    h.choices.addChoice(10);
    h.choices.addChoice(20);
    h.choices.addChoice(30);
    EXPECT_EQ(third.get(), 30) << "read at the time of get, not when the wrapper was made";

    // The value list is kept apart from the choices, and the handle reads its entries by index in
    // the same way.
    h.def->getValueList()->addInt(5);
    EXPECT_EQ(h.getValueListEntry(0).get(), 5);

    StringParamDefHandle s(vynControllableLib::stringType->createParameter("audioFileName"));
    s.choices.addChoice("a.wav");
    EXPECT_EQ(s.choices.getChoice(0).get(), "a.wav");
    s.setValue("b.wav");
    EXPECT_EQ(s.get(), "b.wav");
}

TEST(Handles, MissingValuesAndIndexesReadAsZeroAndIgnoreWrites)
{
    struct Case
    {
        const char* what;
        std::function<void()> check;
    };
    // Each case is its own lambda, so SCOPED_TRACE can name the case that failed.
    const Case cases[] = {
        {"a float wrapper over nothing", [] {
             FloatValueWrapper w(nullptr, true);
             w.set(3.0);
             EXPECT_DOUBLE_EQ(w.get(), 0.0);
             // Forwarding a wrapper over nothing to another wrapper over nothing still leaves it
             // without a parameter value.
             FloatValueWrapper target(nullptr, false);
             w.forwardTo(target);
             EXPECT_EQ(w.getParameterValue(), nullptr);
         }},
        {"a text wrapper over nothing", [] {
             StringValueWrapper w(nullptr, false);
             w.set("x");
             EXPECT_EQ(w.get(), "");
         }},
        {"an int wrapper over nothing", [] {
             IntValueWrapper w(nullptr, false);
             w.set(3);
             EXPECT_EQ(w.get(), 0);
         }},
        {"list entries outside the list", [] {
             ParameterDef::Ptr p = vynControllableLib::floatType->createParameter("p");
             p->getChoices()->addDouble(1.5);
             // The list holds a single entry, so both index -1 and index 1 fall outside it and
             // read as 0.0.
             EXPECT_DOUBLE_EQ(FloatListValueWrapper(p->getChoices(), -1).get(), 0.0);
             EXPECT_DOUBLE_EQ(FloatListValueWrapper(p->getChoices(), 1).get(), 0.0);
             EXPECT_EQ(StringListValueWrapper(p->getChoices(), 5).get(), "");
             EXPECT_EQ(IntListValueWrapper(nullptr, 0).get(), 0);
         }},
        {"handles over a missing parameter", [] {
             // A handle over a null parameter accepts setters, value writes and added choices
             // alike, and none of them changes what it reads.
             FloatParamDefHandle f(nullptr);
             f.setValue(2.0);
             f.value.set(2.0);
             f.choices.addChoice(1.0);
             EXPECT_DOUBLE_EQ(f.getValue(), 0.0);
             EXPECT_DOUBLE_EQ(f.getValueListEntry(0).get(), 0.0);
             EXPECT_EQ(f.rawValue(), nullptr);
             IntParamDefHandle i(nullptr);
             EXPECT_EQ(i.getValue(), 0);
             EXPECT_EQ(i.rawValue(), nullptr);
             StringParamDefHandle s(nullptr);
             EXPECT_EQ(s.get(), "");
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.check();
    }
}
