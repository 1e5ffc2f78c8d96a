// The converters and modifiers of the value model: every pair of kinds at
// its edges, the time-text converter both ways, and the samples-to-seconds
// modifier.

#include "StubOwner.h"

#include "controllable/lib/DefaultValueConverter.h"
#include "controllable/lib/SamplesToSecondsModifier.h"
#include "controllable/lib/SecondsToTimeStringConverter.h"
#include "controllable/lib/ValueModifierImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

namespace
{

using Datum = std::variant<bool, int, double, juce::String>;

// Edge values for the tables below. NaN never compares equal to itself, so sameDatum handles it on
// its own.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// One table row. The source's alternative picks the input type of convert, and the expected's
// alternative picks the output type that runConversion creates.
struct ConversionCase
{
    const char* why;
    Datum source;
    Datum expected; // its alternative names the target kind
};

// Renders a datum for failure messages. Text is quoted so leading or trailing blanks show, while
// bools and numbers go through std::to_string, which prints a bool as 1 or 0 and a double with six
// decimals.
std::string describe(const Datum& d)
{
    return std::visit([](const auto& v) -> std::string
    {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, juce::String>)
            return "\"" + v.toStdString() + "\"";
        else
            return std::to_string(v);
    }, d);
}

// Equality that also requires the same alternative, counts two NaNs as equal and tells 0.0 from
// -0.0 by the sign bit. A plain variant comparison would fail every NaN row and pass -0.0 against
// 0.0.
bool sameDatum(const Datum& a, const Datum& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* x = std::get_if<double>(&a))
    {
        const double y = std::get<double>(b);
        if (std::isnan(*x) || std::isnan(y))
            return std::isnan(*x) && std::isnan(y);
        return *x == y && std::signbit(*x) == std::signbit(y);
    }
    return a == b;
}

// Runs the conversion from the source's kind to the expected's kind.
Datum runConversion(const vynControllableAPI::ValueConverter& converter, const Datum& source, const Datum& expected,
                    int& code)
{
    // Visiting both variants together instantiates all sixteen pairs of kinds. Only the type of
    // targetKind is used, never its value: for example, source 2.5 with expected int 2 calls
    // convert with a double and an int out.
    return std::visit([&](const auto& in, const auto& targetKind) -> Datum
    {
        // Value-initialized, so a kind without a written result reads as false, zero or empty
        // text.
        std::decay_t<decltype(targetKind)> out {};
        code = converter.convert(in, out);
        return out;
    }, source, expected);
}

void checkTable(const vynControllableAPI::ValueConverter& converter, const std::vector<ConversionCase>& cases)
{
    for (const auto& c : cases)
    {
        int code = -1;
        const Datum result = runConversion(converter, c.source, c.expected, code);
        // Every row expects success, including NaN, infinite and unparsable inputs.
        EXPECT_EQ(code, 0) << c.why;
        EXPECT_TRUE(sameDatum(result, c.expected))
            << c.why << ": " << describe(c.source) << " gave " << describe(result) << ", expected " << describe(c.expected);
    }
}

TEST(DefaultValueConverter, ConvertsEveryPairOfKindsAtItsEdges)
{
    using S = juce::String;
    // A double becomes true only above 0.5, so NaN and -inf are false. It becomes an int by
    // rounding half to even and saturating at the int limits, and NaN gives 0. A text becomes an
    // int from its leading signed digits: "2.6" gives 2 and "+5" gives 0.
    const std::vector<ConversionCase> cases = {
        // to bool
        { "bool to bool copies", true, true },
        { "int 0 is false", 0, false },
        { "any other int is true", -7, true },
        { "0.5 itself is false", 0.5, false },
        { "just above 0.5 is true", 0.5000001, true },
        { "NaN is false", kNaN, false },
        { "+inf is true", kInf, true },
        { "-inf is false", -kInf, false },
        { "YES matches ignoring case", S("YES"), true },
        { "a leading blank is not trimmed", S(" yes"), false },
        { "1.0 is true", S("1.0"), true },
        { "on is true", S("On"), true },
        { "empty text is false", S(), false },
        { "0 is false", S("0"), false },
        // to int
        { "true is 1", true, 1 },
        { "false is 0", false, 0 },
        { "int to int copies", kIntMin, kIntMin },
        { "2.5 rounds to the even 2", 2.5, 2 },
        { "3.5 rounds to the even 4", 3.5, 4 },
        { "-2.5 rounds to the even -2", -2.5, -2 },
        { "-0.5 rounds to 0", -0.5, 0 },
        { "2.6 rounds to 3", 2.6, 3 },
        { "3e9 saturates instead of wrapping", 3e9, kIntMax },
        { "-3e9 saturates", -3e9, kIntMin },
        { "2^52 saturates", 4503599627370496.0, kIntMax },
        { "1e300 saturates", 1e300, kIntMax },
        { "+inf saturates", kInf, kIntMax },
        { "-inf saturates", -kInf, kIntMin },
        { "NaN gives 0", kNaN, 0 },
        { "just below INT_MAX rounds to even inside the range", 2147483646.5, 2147483646 },
        { "INT_MAX + 0.4 rounds to INT_MAX", 2147483647.4, kIntMax },
        { "INT_MIN - 0.4 rounds to INT_MIN", -2147483648.4, kIntMin },
        { "a text stops at the point", S("2.6"), 2 },
        { "leading white space is skipped", S(" \t42"), 42 },
        { "a minus sign is taken", S("-17x"), -17 },
        { "a plus sign is not a digit", S("+5"), 0 },
        { "empty text gives 0", S(), 0 },
        { "letters give 0", S("abc"), 0 },
        { "3000000000 saturates instead of wrapping", S("3000000000"), kIntMax },
        { "-3000000000 saturates", S("-3000000000"), kIntMin },
        { "a very long number saturates", S("99999999999999999999999999"), kIntMax },
        { "INT_MIN as text is exact", S("-2147483648"), kIntMin },
        { "INT_MAX as text is exact", S("2147483647"), kIntMax },
        // to double
        { "true is 1.0", true, 1.0 },
        { "INT_MIN is exact", kIntMin, -2147483648.0 },
        { "NaN is copied", kNaN, kNaN },
        { "negative zero is copied", -0.0, -0.0 },
        { "a decimal text", S("2.5"), 2.5 },
        { "the text inf", S("inf"), kInf },
        { "empty text gives 0", S(), 0.0 },
        // to text
        { "true", true, S("true") },
        { "false", false, S("false") },
        { "a negative int", -42, S("-42") },
        { "six significant digits", 1234567.0, S("1.23457e+06") },
        { "a short fraction", 0.5, S("0.5") },
        { "text to text copies", S(" As Is "), S(" As Is ") },
    };
    const vynControllableLib::DefaultValueConverter converter;
    checkTable(converter, cases);
    EXPECT_EQ(converter.getUndefinedText(), juce::String());
}

TEST(SecondsToTimeStringConverter, FormatsAndParsesTimeTexts)
{
    using S = juce::String;
    // A text reads as minutes:seconds, with each part signed on its own: in "-1.5" the seconds -1
    // plus the fraction .5 give -0.5. A double is written as padded minutes, two-digit seconds and
    // three truncated fraction digits. Out-of-range times clamp to the int range of seconds:
    // 2147483647 s is 35791394 min 7 s, and -2147483648 s is -35791394 min -8 s. Parsed parts
    // clamp to int before 64-bit arithmetic: 2147483647 min plus 2147483647 s is 2147483647 × 61.
    const std::vector<ConversionCase> cases = {
        { "minutes, seconds and a fraction", S("1:05.5"), 65.5 },
        { "65.5 s reads back padded", 65.5, S("  1:05.500") },
        { "plain seconds", S("90"), 90.0 },
        { "90 s shows as minutes", 90.0, S("  1:30.000") },
        { "signs apply to each part", S("-1.5"), -0.5 },
        { "a fraction is cut to three digits", S("0.1234"), 0.123 },
        { "white space around is trimmed", S("  2:00  "), 120.0 },
        { "empty text is zero", S(), 0.0 },
        { "milliseconds are truncated", 1.001, S("  0:01.000") },
        { "zero", 0.0, S("  0:00.000") },
        { "NaN shows as zero", kNaN, S("  0:00.000") },
        { "+inf shows the largest time", kInf, S("35791394:07.000") },
        { "1e12 s shows the largest time", 1e12, S("35791394:07.000") },
        { "-inf shows the smallest time", -kInf, S("-35791394:-8.000") },
        { "huge minutes parse without overflow", S("99999999999:00"), 2147483647.0 * 60.0 },
        { "huge minutes and seconds add in 64 bits", S("99999999999:99999999999"), 2147483647.0 * 61.0 },
        { "huge negative minutes", S("-99999999999:00"), -2147483648.0 * 60.0 },
        // the other conversions stay the default ones
        { "double to int is unchanged", 2.5, 2 },
        { "text to int is unchanged", S("1:30"), 1 },
    };
    const vynControllableLib::SecondsToTimeStringConverter converter;
    checkTable(converter, cases);
    EXPECT_EQ(converter.getUndefinedText(), juce::String());
}

// User values are seconds and raw values are samples: 1.5 s × 44100 gives 66150 samples, and 22050
// samples / 44100 gives 0.5 s.
TEST(SamplesToSecondsModifier, MapsDoublesAtTheCurrentRateAndLeavesOtherKinds)
{
    kestrinTest::FixedRateProvider provider(44100.0);
    const vynControllableLib::SamplesToSecondsModifier::Ptr modifier =
        new vynControllableLib::SamplesToSecondsModifier(&provider);

    double out = 0.0;
    EXPECT_EQ(modifier->userToRaw(nullptr, 1.5, out), 0);
    EXPECT_EQ(out, 66150.0);
    EXPECT_EQ(modifier->rawToUser(nullptr, 22050.0, out), 0);
    EXPECT_EQ(out, 0.5);

    provider.rate = 48000.0; // asked at every call
    modifier->rawToUser(nullptr, 24000.0, out);
    EXPECT_EQ(out, 0.5);

    // A zero rate is divided by without a guard: 100 / 0 gives infinity and 0 / 0 gives NaN.
    provider.rate = 0.0;
    modifier->rawToUser(nullptr, 100.0, out);
    EXPECT_TRUE(std::isinf(out));
    modifier->rawToUser(nullptr, 0.0, out);
    EXPECT_TRUE(std::isnan(out));

    // Only doubles are scaled, so the int 7 passes through as 7 samples.
    int samples = 0;
    modifier->userToRaw(nullptr, 7, samples);
    EXPECT_EQ(samples, 7);
    // The limits are mapped as well, unlike in LimitsExempt below.
    EXPECT_TRUE(modifier->appliesToLimits());
}

TEST(ValueModifierImpl, ExemptsLimitsOnlyWhenItSaysSo)
{
    // Overrides only appliesToLimits. appliesTo then refuses the owner's minimum and maximum
    // values but still accepts its current value, while the base class accepts the minimum.
    struct LimitsExempt : vynControllableLib::ValueModifierImpl
    {
        bool appliesToLimits() const override { return false; }
    };
    const kestrinTest::StubOwner::Ptr owner = new kestrinTest::StubOwner(vynControllableAPI::kindDouble);
    const vynControllableLib::ValueModifierImpl::Ptr identity = new vynControllableLib::ValueModifierImpl();
    const juce::ReferenceCountedObjectPtr<LimitsExempt> exempt = new LimitsExempt();

    EXPECT_TRUE(identity->appliesTo(owner->getMinValue()));
    EXPECT_TRUE(exempt->appliesTo(owner->getValue()));
    EXPECT_FALSE(exempt->appliesTo(owner->getMinValue()));
    EXPECT_FALSE(exempt->appliesTo(owner->getMaxValue()));
}

} // namespace
