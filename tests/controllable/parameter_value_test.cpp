// The value objects: the write path (conversion, clamping, modifier, change
// detection, the owner's change strategy), reading in all kinds, the
// undefined state and the choice index, against a stub owner.

#include "StubOwner.h"

#include "controllable/lib/SamplesToSecondsModifier.h"
#include "controllable/lib/SecondsToTimeStringConverter.h"
#include "controllable/lib/ValueModifierImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

namespace
{

using namespace vynControllableLib;
using kestrinTest::StubOwner;
using vynControllableAPI::ParameterValue;
using vynControllableAPI::ValueKind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kIntMax = std::numeric_limits<int>::max();
// Short names for the four value kinds used in the case table.
constexpr auto kFloat = vynControllableAPI::kindDouble;
constexpr auto kInt = vynControllableAPI::kindInt;
constexpr auto kBool = vynControllableAPI::kindBool;
constexpr auto kString = vynControllableAPI::kindString;

// Fails every mapping with code 7.
struct FailingModifier : ValueModifierImpl
{
    using ValueModifierImpl::userToRaw;
    // Each override returns code 7 without writing the output. The using line keeps the base
    // class's other userToRaw overloads visible.
    int userToRaw(ParameterValue*, const double&, double&) const override { return 7; }
    int userToRaw(ParameterValue*, const int&, int&) const override { return 7; }
};

// Limits names the pair set before the write: zeroToTen is 0 to 10, tenAtMost only a maximum of
// 10, fiveOverThree a minimum of 5 above a maximum of 3, and bToM the texts "b" to "m".
enum class Limits { none, zeroToTen, tenAtMost, fiveOverThree, bToM };
// samplesAt44100 and samplesAtZero attach a SamplesToSecondsModifier whose provider reports that
// rate. failing attaches FailingModifier.
enum class Mod { none, samplesAt44100, samplesAtZero, failing };
enum class Conv { standard, time };
// Selects which of the owner's three values receives the write.
enum class Target { value, minimum, maximum };

// The setter picks the call. number feeds setDouble, copyFloat and setInt, which truncates it
// through static_cast. text feeds setString and flag feeds setBool.
struct Write
{
    enum Setter { setDouble, setInt, setString, setBool, copyUndefined, copyFloat } setter;
    double number = 0.0;
    juce::String text;
    bool flag = false;
};

Write dbl(double d) { return { Write::setDouble, d, {}, false }; }
Write num(int i) { return { Write::setInt, static_cast<double>(i), {}, false }; }
Write txt(const char* t) { return { Write::setString, 0.0, t, false }; }
Write flg(bool b) { return { Write::setBool, 0.0, {}, b }; }
Write copyOfUndefined() { return { Write::copyUndefined, 0.0, {}, false }; }
Write copyOfFloat(double d) { return { Write::copyFloat, d, {}, false }; }

using Raw = std::variant<bool, int, double, juce::String>;

// times repeats the write. expectedStrategyCalls counts how often the owner's change strategy was
// asked, which is once per write that counted as a change. expectedCode is the result of the last
// write.
struct WriteCase
{
    const char* why;
    ValueKind kind;
    Limits limits;
    Mod mod;
    Conv conv;
    Target target;
    Write write;
    int times;
    Raw expectedRaw;
    int expectedStrategyCalls;
    bool expectedUndefined;
    int expectedCode;
};

// Reads the stored raw number, before modifier and converter, by trying each GenericParameterValue
// instantiation in turn. Anything not double, int or bool is taken as String, and that reference
// dynamic_cast throws std::bad_cast if it is not.
Raw rawOf(ParameterValue& value)
{
    if (auto* d = dynamic_cast<GenericParameterValue<double>*>(&value))
        return d->getRawValue();
    if (auto* i = dynamic_cast<GenericParameterValue<int>*>(&value))
        return i->getRawValue();
    if (auto* b = dynamic_cast<GenericParameterValue<bool>*>(&value))
        return b->getRawValue();
    return dynamic_cast<GenericParameterValue<juce::String>&>(value).getRawValue();
}

// Index 2 of Raw is double. NaN never compares equal to itself, so two NaNs are treated as the
// same, which the NaN-twice case needs.
bool sameRaw(const Raw& a, const Raw& b)
{
    if (a.index() == 2 && b.index() == 2 && std::isnan(std::get<double>(a)))
        return std::isnan(std::get<double>(b));
    return a == b;
}

// Formats a raw value for failure messages, with strings in quotes.
std::string describe(const Raw& r)
{
    return std::visit([](const auto& v) -> std::string
    {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, juce::String>)
            return "\"" + v.toStdString() + "\"";
        else
            return std::to_string(v);
    }, r);
}

// Returns the setter's result code. Each copy case builds a float StubOwner as its source,
// released when the Ptr leaves scope. The final -1 is reached only for a setter outside the enum.
int applyWrite(ParameterValue& value, const Write& write)
{
    switch (write.setter)
    {
        case Write::setDouble: return value.setDouble(write.number);
        case Write::setInt: return value.setInt(static_cast<int>(write.number));
        case Write::setString: return value.setString(write.text);
        case Write::setBool: return value.setBool(write.flag);
        case Write::copyUndefined:
        {
            const StubOwner::Ptr source = new StubOwner(kFloat);
            return value.copyFrom(*source->getValue()); // a new value is undefined
        }
        case Write::copyFloat:
        {
            const StubOwner::Ptr source = new StubOwner(kFloat);
            source->getValue()->setDouble(write.number);
            return value.copyFrom(*source->getValue());
        }
    }
    return -1;
}

TEST(ParameterValue, WritePathConvertsClampsMapsAndReportsChanges)
{
    // Columns follow the header comment. Writing 0 to a new value makes it defined with the raw 0
    // it already held, so no change is counted. Limits compare in user units before the modifier
    // maps the result, so 12 seconds clamps to 10 and maps to 441000 samples. Int conversion
    // rounds half to even (2.5 gives 2, 3.5 gives 4, -2.5 gives -2) and saturates at the int
    // maximum. With the minimum above the maximum, the maximum wins.
    const std::vector<WriteCase> cases = {
        // why                                                        kind     limits             mod                 conv            target           write                 n  raw          calls undef  code
        { "a new Float set to 0 becomes defined without a change",    kFloat,  Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(0.0),             1, 0.0,         0, false, 0 },
        { "12.5 with limits 0..10 stores the maximum",                kFloat,  Limits::zeroToTen, Mod::none,          Conv::standard, Target::value,   dbl(12.5),            1, 10.0,        1, false, 0 },
        { "-1 with limits 0..10 stores the minimum, no change",       kFloat,  Limits::zeroToTen, Mod::none,          Conv::standard, Target::value,   dbl(-1.0),            1, 0.0,         0, false, 0 },
        { "a value equal to a limit stays",                           kFloat,  Limits::zeroToTen, Mod::none,          Conv::standard, Target::value,   dbl(10.0),            1, 10.0,        1, false, 0 },
        { "with only a maximum the lower side is open",               kFloat,  Limits::tenAtMost, Mod::none,          Conv::standard, Target::value,   dbl(-1.0),            1, -1.0,        1, false, 0 },
        { "with only a maximum the upper bound applies",              kFloat,  Limits::tenAtMost, Mod::none,          Conv::standard, Target::value,   dbl(12.0),            1, 10.0,        1, false, 0 },
        { "a minimum 5 above a maximum 3: the maximum wins",          kFloat,  Limits::fiveOverThree, Mod::none,      Conv::standard, Target::value,   dbl(4.0),             1, 3.0,         1, false, 0 },
        { "the minimum entry itself is never clamped",                kFloat,  Limits::zeroToTen, Mod::none,          Conv::standard, Target::minimum, dbl(12.5),            1, 12.5,        1, false, 0 },
        { "the maximum entry itself is never clamped",                kFloat,  Limits::zeroToTen, Mod::none,          Conv::standard, Target::maximum, dbl(-3.0),            1, -3.0,        1, false, 0 },
        { "NaN twice reaches the strategy both times",                kFloat,  Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(kNaN),            2, kNaN,        2, false, 0 },
        { "an empty text stores 0.0",                                 kFloat,  Limits::none,      Mod::none,          Conv::standard, Target::value,   txt(""),              1, 0.0,         0, false, 0 },
        { "a time text 1:05.5 stores 65.5 seconds",                   kFloat,  Limits::none,      Mod::none,          Conv::time,     Target::value,   txt("1:05.5"),        1, 65.5,        1, false, 0 },
        { "an empty time text stores 0.0",                            kFloat,  Limits::none,      Mod::none,          Conv::time,     Target::value,   txt(""),              1, 0.0,         0, false, 0 },
        { "one second at 44100 stores 44100 samples",                 kFloat,  Limits::none,      Mod::samplesAt44100, Conv::standard, Target::value,  dbl(1.0),             1, 44100.0,     1, false, 0 },
        { "limits compare in seconds, the result maps to samples",    kFloat,  Limits::zeroToTen, Mod::samplesAt44100, Conv::standard, Target::value,  dbl(12.0),            1, 441000.0,    1, false, 0 },
        { "at a rate of 0 a second stores 0 samples",                 kFloat,  Limits::none,      Mod::samplesAtZero, Conv::standard, Target::value,   dbl(1.0),             1, 0.0,         0, false, 0 },
        { "a failing modifier's code returns and nothing is stored",  kFloat,  Limits::none,      Mod::failing,       Conv::standard, Target::value,   dbl(2.0),             1, 0.0,         0, true,  7 },
        { "a converting setter passes the modifier's code on",        kFloat,  Limits::none,      Mod::failing,       Conv::standard, Target::value,   txt("2"),             1, 0.0,         0, true,  7 },
        { "a copy of an undefined value undefines and always tells",  kFloat,  Limits::none,      Mod::none,          Conv::standard, Target::value,   copyOfUndefined(),    1, 0.0,         1, true,  0 },
        { "a copy converts into this kind and clamps",                kInt,    Limits::zeroToTen, Mod::none,          Conv::standard, Target::value,   copyOfFloat(12.7),    1, 10,          1, false, 0 },
        { "a new Int set to 0 becomes defined without a change",      kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   num(0),               1, 0,           0, false, 0 },
        { "a new Int set to 1 tells the strategy once",               kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   num(1),               1, 1,           1, false, 0 },
        { "the text 2.6 stores 2",                                    kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   txt("2.6"),           1, 2,           1, false, 0 },
        { "2.5 stores the even 2",                                    kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(2.5),             1, 2,           1, false, 0 },
        { "3.5 stores the even 4",                                    kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(3.5),             1, 4,           1, false, 0 },
        { "-2.5 stores -2",                                           kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(-2.5),            1, -2,          1, false, 0 },
        { "-0.5 stores 0, no change",                                 kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(-0.5),            1, 0,           0, false, 0 },
        { "3e9 saturates instead of wrapping",                        kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(3e9),             1, kIntMax,     1, false, 0 },
        { "the text 3000000000 saturates",                            kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   txt("3000000000"),    1, kIntMax,     1, false, 0 },
        { "a minimum 5 above a maximum 3: every write stores 3",      kInt,    Limits::fiveOverThree, Mod::none,      Conv::standard, Target::value,   num(100),             1, 3,           1, false, 0 },
        { "an empty text stores 0 in an Int",                         kInt,    Limits::none,      Mod::none,          Conv::standard, Target::value,   txt(""),              1, 0,           0, false, 0 },
        { "the maximum of an Int is never clamped",                   kInt,    Limits::fiveOverThree, Mod::none,      Conv::standard, Target::maximum, num(1),               1, 1,           1, false, 0 },
        { "YES stores true",                                          kBool,   Limits::none,      Mod::none,          Conv::standard, Target::value,   txt("YES"),           1, true,        1, false, 0 },
        { "lower case after a blank stores false",                    kBool,   Limits::none,      Mod::none,          Conv::standard, Target::value,   txt(" yes"),          1, false,       0, false, 0 },
        { "an empty text stores false",                               kBool,   Limits::none,      Mod::none,          Conv::standard, Target::value,   txt(""),              1, false,       0, false, 0 },
        { "just above 0.5 stores true",                               kBool,   Limits::none,      Mod::none,          Conv::standard, Target::value,   dbl(0.5000001),       1, true,        1, false, 0 },
        { "a native bool write",                                      kBool,   Limits::none,      Mod::none,          Conv::standard, Target::value,   flg(true),            2, true,        1, false, 0 },
        { "a text sorting before the minimum becomes the minimum",    kString, Limits::bToM,      Mod::none,          Conv::standard, Target::value,   txt("a"),             1, juce::String("b"), 1, false, 0 },
        { "a text sorting after the maximum becomes the maximum",     kString, Limits::bToM,      Mod::none,          Conv::standard, Target::value,   txt("z"),             1, juce::String("m"), 1, false, 0 },
        { "order is case-sensitive: upper case sorts first",          kString, Limits::bToM,      Mod::none,          Conv::standard, Target::value,   txt("C"),             1, juce::String("b"), 1, false, 0 },
        { "a text inside the range stays",                            kString, Limits::bToM,      Mod::none,          Conv::standard, Target::value,   txt("c"),             1, juce::String("c"), 1, false, 0 },
        { "a String minimum is clamped by itself",                    kString, Limits::bToM,      Mod::none,          Conv::standard, Target::minimum, txt("a"),             1, juce::String("b"), 0, false, 0 },
        { "an int written into a String is its decimal text",         kString, Limits::none,      Mod::none,          Conv::standard, Target::value,   num(-42),             1, juce::String("-42"), 1, false, 0 },
        { "a new String holds the digit zero: writing it is no change", kString, Limits::none,    Mod::none,          Conv::standard, Target::value,   txt("0"),             1, juce::String("0"), 0, false, 0 },
    };

    for (const auto& c : cases)
    {
        const StubOwner::Ptr owner = new StubOwner(c.kind);
        // The provider lives for one case. Rate 0 is used only by the samplesAtZero case.
        kestrinTest::FixedRateProvider provider(c.mod == Mod::samplesAtZero ? 0.0 : 44100.0);
        if (c.mod == Mod::samplesAt44100 || c.mod == Mod::samplesAtZero)
            owner->setModifier(new SamplesToSecondsModifier(&provider));
        if (c.conv == Conv::time)
            owner->setConverter(new SecondsToTimeStringConverter());

        auto* minimum = owner->getMinValue();
        auto* maximum = owner->getMaxValue();
        // Limits go through setDouble even for Int owners, so they are converted on the way in.
        // Only bToM uses setString, for the String owner.
        switch (c.limits)
        {
            case Limits::none: break;
            case Limits::zeroToTen: minimum->setDouble(0.0); maximum->setDouble(10.0); break;
            case Limits::tenAtMost: maximum->setDouble(10.0); break;
            case Limits::fiveOverThree: minimum->setDouble(5.0); maximum->setDouble(3.0); break;
            case Limits::bToM: minimum->setString("b"); maximum->setString("m"); break;
        }
        // Attached after the limits, so setting them is not refused with code 7.
        if (c.mod == Mod::failing)
            owner->setModifier(new FailingModifier());
        // Clears the counters, so setting up the limits and modifiers does not count toward the
        // case's expected strategy calls.
        owner->resetCounts();

        ParameterValue& target = c.target == Target::minimum ? *minimum
                                 : c.target == Target::maximum ? *maximum
                                                               : *owner->getValue();
        // Each row has times of at least 1, so code ends up holding the last write's result.
        int code = -1;
        for (int i = 0; i < c.times; ++i)
            code = applyWrite(target, c.write);

        EXPECT_EQ(code, c.expectedCode) << c.why;
        // sameRaw rather than operator==, so a stored NaN matches an expected NaN.
        EXPECT_TRUE(sameRaw(rawOf(target), c.expectedRaw))
            << c.why << ": stored " << describe(rawOf(target)) << ", expected " << describe(c.expectedRaw);
        EXPECT_EQ(owner->strategyCalls.load(), c.expectedStrategyCalls) << c.why;
        EXPECT_EQ(target.isUndefined(), c.expectedUndefined) << c.why;
    }
}

// A new numeric value is undefined, reads as zero or false, and has the choice index 0 because no
// search has run yet. Its text is the converter's text for undefined. A new String value reads as
// "0" and 0 although it is undefined.
TEST(ParameterValue, NewValuesReadAsZeroAndTheUndefinedText)
{
    for (const auto kind : { kFloat, kInt, kBool })
    {
        const StubOwner::Ptr owner = new StubOwner(kind);
        const auto& value = *owner->getValue();
        EXPECT_TRUE(value.isUndefined());
        EXPECT_EQ(value.getString(), juce::String()) << "kind " << kind;
        EXPECT_EQ(value.getDouble(), 0.0);
        EXPECT_EQ(value.getInt(), 0);
        EXPECT_FALSE(value.getBool());
        EXPECT_EQ(value.getChoiceIndex(), 0);
    }
    const StubOwner::Ptr text = new StubOwner(kString);
    EXPECT_TRUE(text->getValue()->isUndefined());
    EXPECT_EQ(text->getValue()->getString(), juce::String("0"));
    EXPECT_EQ(text->getValue()->getInt(), 0);
}

// setUndefined returns 0 and asks the strategy on every call, even when already undefined. It
// keeps the stored raw 5, so getInt still reads 5 while getString gives the undefined text.
TEST(ParameterValue, SetUndefinedAlwaysTellsAndKeepsTheRawValue)
{
    const StubOwner::Ptr owner = new StubOwner(kInt);
    auto& value = *owner->getValue();
    value.setInt(5);
    owner->resetCounts();

    EXPECT_EQ(value.setUndefined(), 0);
    EXPECT_EQ(value.setUndefined(), 0);
    EXPECT_EQ(owner->strategyCalls.load(), 2);
    EXPECT_TRUE(value.isUndefined());
    EXPECT_EQ(value.getInt(), 5);
    EXPECT_EQ(value.getString(), juce::String()); // the converter's undefined text

    value.setInt(5); // the same raw value: defined again, no change
    EXPECT_FALSE(value.isUndefined());
    EXPECT_EQ(owner->strategyCalls.load(), 2);
}

TEST(ParameterValue, ReadsThroughTheModifierAndTheConverter)
{
    kestrinTest::FixedRateProvider provider(44100.0);
    const StubOwner::Ptr owner = new StubOwner(kFloat);
    owner->setModifier(new SamplesToSecondsModifier(&provider));
    owner->setConverter(new SecondsToTimeStringConverter());
    auto& value = *owner->getValue();

    value.setString("1:05.5");
    EXPECT_EQ(rawOf(value), Raw(65.5 * 44100.0));
    EXPECT_EQ(value.getDouble(), 65.5);
    EXPECT_EQ(value.getString(), juce::String("  1:05.500"));
    EXPECT_EQ(value.getInt(), 66); // 65.5 rounds to the even 66

    // Changing the rate after the store affects reads only. The raw samples divided by 0 read as
    // infinity, and the converter formats that as the fixed text below.
    provider.rate = 0.0;
    EXPECT_TRUE(std::isinf(value.getDouble()));
    EXPECT_EQ(value.getString(), juce::String("35791394:07.000"));
    value.setDouble(0.0); // 0 samples at rate 0
    provider.rate = 0.0;
    // 0 samples at rate 0 read as NaN, as 0 divided by 0, and NaN is formatted as zero time.
    EXPECT_TRUE(std::isnan(value.getDouble()));
    EXPECT_EQ(value.getString(), juce::String("  0:00.000"));
}

// A float read as bool is true only when strictly above 0.5, so 0.5 itself reads false.
TEST(ParameterValue, BoolReadingOfAFloatCutsAtOneHalf)
{
    const StubOwner::Ptr owner = new StubOwner(kFloat);
    auto& value = *owner->getValue();
    value.setDouble(0.5);
    EXPECT_FALSE(value.getBool());
    value.setDouble(0.5000001);
    EXPECT_TRUE(value.getBool());
}

// Every store searches the choices again. A choice matches within a tolerance that these steps
// place between 1e-8 and 2e-7, undefined choices are skipped, and -1 means no match. A value never
// searched reports 0.
TEST(ParameterValue, ChoiceIndexFollowsStoresAndTolerance)
{
    const StubOwner::Ptr owner = new StubOwner(kFloat);
    auto& choices = *owner->getChoices();
    choices.addDouble(0.3);
    choices.addNew()->setUndefined(); // skipped by the search
    choices.addDouble(1.0);
    auto& value = *owner->getValue();
    EXPECT_EQ(value.getChoiceIndex(), 0) << "before any search";

    struct Step { double stored; int expectedIndex; const char* why; };
    const Step steps[] = {
        { 0.3 + 1e-8, 0, "1e-8 away matches" },
        { 0.3 + 2e-7, -1, "2e-7 away does not" },
        { 1.0, 2, "the undefined entry in between is skipped" },
        { 5.0, -1, "no choice equals 5" },
    };
    for (const auto& s : steps)
    {
        value.setDouble(s.stored);
        EXPECT_EQ(value.getChoiceIndex(), s.expectedIndex) << s.why;
    }

    const StubOwner::Ptr ints = new StubOwner(kInt);
    ints->getChoices()->addInt(4);
    ints->getChoices()->addInt(7);
    ints->getValue()->setInt(7);
    // Int values search exact matches: 7 is entry 1 of {4, 7}.
    EXPECT_EQ(ints->getValue()->getChoiceIndex(), 1);

    // A copy takes the other's index over when this owner has choices.
    const StubOwner::Ptr source = new StubOwner(kFloat);
    source->getValue()->setDouble(3.0); // index -1 there
    value.setDouble(1.0);
    ASSERT_EQ(value.getChoiceIndex(), 2);
    value.copyFrom(*source->getValue()); // a change: searched anew
    EXPECT_EQ(value.getChoiceIndex(), -1);
}

// Returns the defined choice nearest the value, the earlier one on a tie. Nothing is stored, so
// the value and its index stay as they were. With no choices it returns the value itself, and with
// only undefined choices it returns nullptr.
TEST(ParameterValue, SnapFindsTheNearestDefinedChoice)
{
    const StubOwner::Ptr owner = new StubOwner(kFloat);
    auto& value = *owner->getValue();
    EXPECT_EQ(value.snapToNearestChoice(), &value) << "no choices: the value itself";

    auto& choices = *owner->getChoices();
    choices.addDouble(1.0);
    choices.addDouble(2.0);
    choices.addDouble(4.0);
    value.setDouble(3.0); // as close to 2 as to 4: the first wins
    EXPECT_EQ(value.snapToNearestChoice(), choices.get(1).get());
    // 3 matches no choice, so the index the store computed stays -1 after the snap.
    EXPECT_EQ(value.getChoiceIndex(), -1);
    EXPECT_EQ(value.getDouble(), 3.0);

    for (int i = 0; i < choices.size(); ++i)
        choices.get(i)->setUndefined();
    EXPECT_EQ(value.snapToNearestChoice(), nullptr);
}

// replaceWith hands the swap to the owner. The stub records the old value with its replacement and
// then returns the replacement from getValue, and the call returns 0.
TEST(ParameterValue, ReplaceWithAsksTheOwner)
{
    const StubOwner::Ptr owner = new StubOwner(kInt);
    const ParameterValue::Ptr old = owner->getValue();
    // Created for the same owner and role as the value it replaces.
    const ParameterValue::Ptr replacement = new IntParameterValue(owner.get(), vynControllableAPI::roleValue);
    EXPECT_EQ(old->replaceWith(replacement.get()), 0);
    ASSERT_EQ(owner->replacedValues.size(), 1u);
    EXPECT_EQ(owner->replacedValues[0].first, old.get());
    EXPECT_EQ(owner->getValue(), replacement.get());
}

// With the converter removed, text still parses into an int and formats back to the same digits.
TEST(ParameterValue, AnOwnerWithoutConverterStillConverts)
{
    const StubOwner::Ptr owner = new StubOwner(kInt);
    owner->setConverter(nullptr);
    auto& value = *owner->getValue();
    EXPECT_EQ(value.setString("41"), 0);
    EXPECT_EQ(value.getInt(), 41);
    EXPECT_EQ(value.getString(), juce::String("41"));
}

} // namespace
