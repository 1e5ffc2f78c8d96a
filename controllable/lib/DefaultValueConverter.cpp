/*
 * Converts between bool, int, double and text by fixed rules, each returning 0. The three static
 * helpers turn doubles and texts into ints that saturate at the int range instead of wrapping.
 */
#include "controllable/lib/DefaultValueConverter.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vynControllableLib
{

namespace
{
// Both ends of the int range are exact doubles, so a number equal to an end is caught by the
// comparisons with >= and <=.
constexpr double kIntMaxAsDouble = 2147483647.0;
constexpr double kIntMinAsDouble = -2147483648.0;
}

int DefaultValueConverter::parseSaturatingInt(const juce::String& text) noexcept
{
    auto s = text.getCharPointer().findEndOfWhitespace();
    // Only '-' is taken as a sign; a leading '+' counts as a non-digit, so "+5" gives 0.
    const bool negative = *s == '-';
    if (negative)
        ++s;

    // Accumulate towards the limit of the sign's side; once past it, stop
    // growing but keep consuming digits.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                        : static_cast<std::int64_t>(std::numeric_limits<int>::max());
    std::int64_t magnitude = 0;
    for (;;)
    {
        const auto c = s.getAndAdvance();
        if (c < '0' || c > '9')
            break;
        // Growth stops once the magnitude passes the limit, so it stays below ten times the limit
        // plus 9 and never overflows the 64-bit type. For example, "99999999999" stops growing
        // past 2147483647 and is clamped to it.
        if (magnitude <= limit)
            magnitude = magnitude * 10 + static_cast<std::int64_t>(c - '0');
    }
    if (magnitude > limit)
        magnitude = limit;
    // A negative magnitude of at most 2147483648 fits, since INT_MIN is -2147483648.
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int DefaultValueConverter::roundSaturatingInt(double number) noexcept
{
    if (std::isnan(number))
        return 0;
    const double rounded = std::nearbyint(number); // default mode: halves to even
    // Infinity also lands here, since it compares at or beyond the ends.
    if (rounded >= kIntMaxAsDouble)
        return std::numeric_limits<int>::max();
    if (rounded <= kIntMinAsDouble)
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

int DefaultValueConverter::truncateSaturatingInt(double number) noexcept
{
    if (std::isnan(number))
        return 0;
    if (number >= kIntMaxAsDouble)
        return std::numeric_limits<int>::max();
    if (number <= kIntMinAsDouble)
        return std::numeric_limits<int>::min();
    // The cast truncates toward zero, so -2.7 gives -2.
    return static_cast<int>(number);
}

int DefaultValueConverter::convert(const int& source, bool& target) const
{
    target = source != 0;
    return 0;
}

int DefaultValueConverter::convert(const double& source, bool& target) const
{
    // Exactly 0.5 gives false.
    target = source > 0.5;
    return 0;
}

int DefaultValueConverter::convert(const juce::String& source, bool& target) const
{
    // Case is ignored but white space is not, so " true" gives false.
    target = source.equalsIgnoreCase("true") || source.equalsIgnoreCase("yes") || source.equalsIgnoreCase("on")
             || source.equalsIgnoreCase("1") || source.equalsIgnoreCase("1.0");
    return 0;
}

int DefaultValueConverter::convert(const bool& source, int& target) const
{
    target = source ? 1 : 0;
    return 0;
}

int DefaultValueConverter::convert(const double& source, int& target) const
{
    target = roundSaturatingInt(source);
    return 0;
}

int DefaultValueConverter::convert(const juce::String& source, int& target) const
{
    target = parseSaturatingInt(source);
    return 0;
}

int DefaultValueConverter::convert(const bool& source, double& target) const
{
    target = source ? 1.0 : 0.0;
    return 0;
}

int DefaultValueConverter::convert(const int& source, double& target) const
{
    target = static_cast<double>(source);
    return 0;
}

int DefaultValueConverter::convert(const juce::String& source, double& target) const
{
    target = source.getDoubleValue();
    return 0;
}

int DefaultValueConverter::convert(const bool& source, juce::String& target) const
{
    target = source ? "true" : "false";
    return 0;
}

int DefaultValueConverter::convert(const int& source, juce::String& target) const
{
    target = juce::String(source);
    return 0;
}

int DefaultValueConverter::convert(const double& source, juce::String& target) const
{
    target = juce::String(source);
    return 0;
}

juce::String DefaultValueConverter::getUndefinedText() const
{
    return undefinedText;
}

} // namespace vynControllableLib
